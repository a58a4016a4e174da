# The settings each test runs with, given by one function both where CMake
# defines the tests and where CTest reads those that gtest_discover_tests
# lists after the build (tests/CMakeLists.txt includes this file for both).

# qv518_programs_named(OUT TEST PROGRAM...): those of the programs that the
# test named TEST names, as a test of a program does: the program's name,
# capitalised, begins its suite or its own name
# (NumberwalkTest.IgnoresCommandLineArguments, OutOfMemoryTest.Nametally2SaysSo),
# or is its parameter (Programs/DialogRunTest.RunsItsDialog/glyphseek,
# WineConsoleTest/glyphseek).
function(qv518_programs_named out test)
  set(named "")
  foreach(program IN LISTS ARGN)
    string(SUBSTRING "${program}" 0 1 first)
    string(SUBSTRING "${program}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    if(test MATCHES "(^|/)${first}${rest}Test\\." OR test MATCHES "\\.${first}${rest}[A-Z]"
       OR test MATCHES "/${program}$")
      list(APPEND named ${program})
    endif()
  endforeach()
  set(${out} "${named}" PARENT_SCOPE)
endfunction()

# qv518_test_settings(TESTS test... [KINDS label...] [SUBJECTS label...]
#                     PROGRAMS program... TIMEOUT seconds
#                     [ENVIRONMENT variable=value...]):
# gives each test its time limit, its environment and its labels: KINDS,
# then the programs it names or, where it names none, SUBJECTS. Each list
# is set whole, however many items it has, none among them.
function(qv518_test_settings)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TIMEOUT" "TESTS;KINDS;SUBJECTS;PROGRAMS;ENVIRONMENT")
  if(NOT arg_TIMEOUT)
    message(FATAL_ERROR "qv518_test_settings: no TIMEOUT for ${arg_TESTS}")
  endif()
  foreach(test IN LISTS arg_TESTS)
    qv518_programs_named(subjects "${test}" ${arg_PROGRAMS})
    if(NOT subjects)
      set(subjects ${arg_SUBJECTS})
    endif()
    set(labels ${arg_KINDS} ${subjects})
    set_tests_properties("${test}" PROPERTIES TIMEOUT ${arg_TIMEOUT})
    if(labels)
      set_tests_properties("${test}" PROPERTIES LABELS "${labels}")
    endif()
    if(arg_ENVIRONMENT)
      set_tests_properties("${test}" PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
  endforeach()
endfunction()
