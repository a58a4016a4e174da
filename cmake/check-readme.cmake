cmake_minimum_required(VERSION 3.25)
# Fails unless the list under "## The programs" in README (a bullet for each
# program, starting "- `NAME`") names the programs of programs.txt, in its
# order: the one list of the README's that is written by hand. Run with
# cmake -DREADME=... -P.
include(${CMAKE_CURRENT_LIST_DIR}/programs.cmake)
qv518_read_programs(${CMAKE_CURRENT_LIST_DIR}/../programs.txt)
file(READ ${README} text)
if(NOT text MATCHES "\n## The programs\n(.*)")
  message(FATAL_ERROR "${README} has no section \"## The programs\"")
endif()
string(REGEX REPLACE "\n## .*" "" section "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\n- `[^`]+`" bullets "\n${section}")
set(listed "")
foreach(bullet IN LISTS bullets)
  string(REGEX REPLACE "\n- `([^`]+)`" "\\1" name "${bullet}")
  list(APPEND listed ${name})
endforeach()
if(NOT listed STREQUAL QV518_PROGRAMS)
  list(JOIN listed ", " listed)
  list(JOIN QV518_PROGRAMS ", " programs)
  message(FATAL_ERROR "${README} lists the programs ${listed}; programs.txt lists ${programs}")
endif()
message(STATUS "${README} lists the programs of programs.txt")
