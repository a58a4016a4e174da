# The settings each test runs with, given by one function both where CMake
# defines the tests and where CTest reads those that gtest_discover_tests
# lists (tests/CMakeLists.txt includes this file for both).

# qv518_test_settings(TESTS test... TIMEOUT seconds [LABELS label...]
#                     [ENVIRONMENT variable=value...] [FIXTURES fixture...]):
# gives each test its time limit, its labels, its environment and the
# fixtures it needs. Each list is set whole, however many items it has.
function(qv518_test_settings)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TIMEOUT" "TESTS;LABELS;ENVIRONMENT;FIXTURES")
  if(NOT arg_TIMEOUT)
    message(FATAL_ERROR "qv518_test_settings: no TIMEOUT for ${arg_TESTS}")
  endif()
  if(NOT arg_TESTS)
    return()
  endif()
  set_tests_properties(${arg_TESTS} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  foreach(property LABELS ENVIRONMENT FIXTURES)
    if(arg_${property})
      set(name ${property})
      if(property STREQUAL "FIXTURES")
        set(name FIXTURES_REQUIRED)
      endif()
      set_tests_properties(${arg_TESTS} PROPERTIES ${name} "${arg_${property}}")
    endif()
  endforeach()
endfunction()
