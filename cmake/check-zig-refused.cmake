cmake_minimum_required(VERSION 3.25)
# Checks the pin of cmake/zig.cmake as a build's configure step meets it:
# the zig program ZIG passes, and a copy of it (COPY) with one byte changed
# is refused, the refusal giving the sum expected and the copy's, found.
#
#   cmake -DZIG=PROGRAM -DCOPY=FILE -P check-zig-refused.cmake

# check(PROGRAM RESULT OUTPUT): what cmake/zig.cmake says of PROGRAM.
function(check program result output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DQV518_ZIG=${program}
      -P ${CMAKE_CURRENT_LIST_DIR}/zig.cmake
    RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  set(${result} ${status} PARENT_SCOPE)
  set(${output} "${said}" PARENT_SCOPE)
endfunction()

check("${ZIG}" status said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the pinned zig ${ZIG} is refused:\n${said}")
endif()

# The byte at a page inside the program, its lowest bit flipped, written
# back in place (printf's octal escape; CMake writes no binary bytes).
set(offset 4096)
file(COPY_FILE "${ZIG}" "${COPY}")
file(READ "${COPY}" byte OFFSET ${offset} LIMIT 1 HEX)
math(EXPR changed "0x${byte} ^ 1")
math(EXPR first "${changed} / 64")
math(EXPR second "${changed} / 8 % 8")
math(EXPR third "${changed} % 8")
execute_process(
  COMMAND sh -c "printf '\\${first}${second}${third}' | dd of=\"$1\" bs=1 seek=${offset} conv=notrunc 2>/dev/null"
    sh "${COPY}"
  COMMAND_ERROR_IS_FATAL ANY)
file(READ "${COPY}" written OFFSET ${offset} LIMIT 1 HEX)
file(SIZE "${ZIG}" size)
file(SIZE "${COPY}" copied)
if(written STREQUAL byte OR NOT copied EQUAL size)
  file(REMOVE "${COPY}")
  message(FATAL_ERROR "the copy's byte ${offset} is ${written}, ${copied} bytes in all: "
    "not the one byte changed from ${byte} in ${size}")
endif()

file(SHA256 "${COPY}" found)
check("${COPY}" status said)
file(REMOVE "${COPY}")
if(status EQUAL 0)
  message(FATAL_ERROR "a zig with byte ${offset} changed (${byte} to ${written}) is taken:\n${said}")
endif()
if(NOT said MATCHES "found: +${found}" OR NOT said MATCHES "expected: +[0-9a-f]+")
  message(FATAL_ERROR "the refusal of a changed zig does not give the sum expected and the "
    "copy's, ${found}:\n${said}")
endif()
message(STATUS "a zig with byte ${offset} changed is refused:\n${said}")
