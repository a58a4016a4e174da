cmake_minimum_required(VERSION 3.25)
# Fails if any object of LIBRARY (a static library) has code that runs at
# start-up: in ELF objects a .init_array or .ctors section, read with
# -DREADELF=...; in Mach-O objects a __mod_init_func or __init_offsets
# section, read with -DOTOOL=... (Xcode's otool or LLVM's llvm-otool).
# Run with cmake -DREADELF=...|-DOTOOL=... -DLIBRARY=... -P.
if(READELF)
  set(command ${READELF} -W --section-headers ${LIBRARY})
  # Each object's sections follow a line "File: library(object)".
  set(object_line "File: ([^\n]*)")
  set(startup "\\.init_array|\\.ctors")
else()
  set(command ${OTOOL} -l ${LIBRARY})
  # Each object's load commands follow a line "library(object):".
  set(object_line "([^\n ]+\\([^\n]*\\)):")
  set(startup "sectname __mod_init_func|sectname __init_offsets")
endif()
execute_process(COMMAND ${command} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed OR NOT dump MATCHES "${object_line}")
  message(FATAL_ERROR "cannot read ${LIBRARY}")
endif()
string(REGEX MATCHALL "${object_line}|${startup}" found "${dump}")
set(file "")
set(guilty "")
foreach(item IN LISTS found)
  if(item MATCHES "^${object_line}$")
    set(file "${CMAKE_MATCH_1}")
  else()
    list(APPEND guilty "${file} (${item})")
  endif()
endforeach()
if(guilty)
  list(REMOVE_DUPLICATES guilty)
  list(JOIN guilty ", " guilty)
  message(FATAL_ERROR "start-up code in ${guilty}")
endif()
message(STATUS "${LIBRARY}: no start-up code")
