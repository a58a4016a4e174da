cmake_minimum_required(VERSION 3.25)
# Fails unless every file of the Qv518io library (consoleio/src and
# consoleio/include) includes only files of its own layer or the layers
# beneath it, and every file of the library has a layer. A file's layer is
# the folder of consoleio/src it lies in (system/scan/scan.h is of system);
# a public header's is that of the source file of its name
# (qv518io/text.h is of text, as text/text.cpp is). The layers, lowest
# first, as CONTRIBUTING.md says them. Run with
# cmake -DLIBRARY=.../consoleio -P.
set(layers system text streams numbers program operations)
list(JOIN layers ", " layer_names)

# The library's sources alone: whatever else lies in its folders (a Finder's
# .DS_Store, an editor's backup) is no file of the library.
file(GLOB_RECURSE sources RELATIVE ${LIBRARY}/src ${LIBRARY}/src/*.h ${LIBRARY}/src/*.cpp)
file(GLOB_RECURSE headers ${LIBRARY}/include/*.h)

# The layer of each file by its name, as its index: the folder it lies in,
# for the sources; then, for the public headers, that of the source of the
# same name.
set(faults "")
foreach(source IN LISTS sources)
  get_filename_component(name ${source} NAME)
  string(REGEX REPLACE "/.*" "" folder "${source}")
  list(FIND layers "${folder}" index)
  if(index EQUAL -1)
    list(APPEND faults "src/${source} lies in no layer's folder (${layer_names})")
  endif()
  set(layer_${name} ${index})
  get_filename_component(stem ${name} NAME_WE)
  set(stem_${stem} ${index})
endforeach()
set(files "")
foreach(source IN LISTS sources)
  list(APPEND files ${LIBRARY}/src/${source})
endforeach()
foreach(header IN LISTS headers)
  get_filename_component(name ${header} NAME)
  get_filename_component(stem ${name} NAME_WE)
  if(NOT DEFINED stem_${stem})
    list(APPEND faults "${name}, a public header, has no source of its name in a layer")
    set(stem_${stem} -1)
  endif()
  set(layer_${name} ${stem_${stem}})
  list(APPEND files ${header})
endforeach()

foreach(file IN LISTS files)
  get_filename_component(name ${file} NAME)
  set(own ${layer_${name}})
  if(own EQUAL -1)
    continue()
  endif()
  file(STRINGS ${file} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
    get_filename_component(included ${included} NAME)
    if(NOT DEFINED layer_${included})
      list(APPEND faults "${name} includes ${included}, which is no file of the library")
      continue()
    endif()
    set(theirs ${layer_${included}})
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
