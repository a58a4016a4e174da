cmake_minimum_required(VERSION 3.25)
# Fails unless every file of the Qv518io library (consoleio/src and
# consoleio/include) includes only files of its own layer or the layers
# beneath it, and every file of the library has a layer. The layers, lowest
# first: what the system gives (I/O, a Windows console's input, memory) and
# the byte scans; the text type; the standard streams; whole numbers; the top
# level a program runs under; the operations. Run with
# cmake -DLIBRARY=.../consoleio -P.
set(layers system text streams numbers program operations)
set(layer_system handle.h scan.h memory.h memory_posix.cpp memory_windows.cpp system.h
  system_posix.h system_posix.cpp system_windows.cpp console_calls.h console_calls_windows.cpp
  console_input.h console_input.cpp)
set(layer_text text.h text.cpp)
set(layer_streams streams.h streams_testing.h streams.cpp)
set(layer_numbers convert.h convert.cpp number.h)
set(layer_program program.h program.cpp)
set(layer_operations Qv518io.h Qv518io.cpp)

# The layer of the file named `name`, as its index.
function(layer_of name result)
  set(index 0)
  foreach(layer IN LISTS layers)
    if(name IN_LIST layer_${layer})
      set(${result} ${index} PARENT_SCOPE)
      return()
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${result} -1 PARENT_SCOPE)
endfunction()

# The library's sources alone: whatever else lies in its folders (a Finder's
# .DS_Store, an editor's backup) is no file of the library.
file(GLOB_RECURSE files ${LIBRARY}/src/*.h ${LIBRARY}/src/*.cpp ${LIBRARY}/include/*.h)
set(faults "")
foreach(file IN LISTS files)
  get_filename_component(name ${file} NAME)
  layer_of(${name} own)
  if(own EQUAL -1)
    list(APPEND faults "${name} is in no layer")
    continue()
  endif()
  file(STRINGS ${file} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
    get_filename_component(included ${included} NAME)
    layer_of(${included} theirs)
    if(theirs GREATER own)
      list(GET layers ${own} own_name)
      list(GET layers ${theirs} their_name)
      list(APPEND faults "${name} (${own_name}) includes ${included} (${their_name}), a layer above")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" faults)
  message(FATAL_ERROR "${faults}")
endif()
list(LENGTH files count)
message(STATUS "${count} files, each including only its own layer and those beneath it")
