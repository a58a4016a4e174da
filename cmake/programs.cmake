# The one reader of programs.txt, for the build and for every script that
# needs the list. Each line that is neither blank nor starts with # names one
# program: NAME FOLDER PAGE, in fields split by spaces or tabs. Any other
# line, or a name listed twice, is an error that names the line.
#
#   include(cmake/programs.cmake), then qv518_read_programs(FILE): sets
#   QV518_PROGRAMS (the names, in order), qv518_program_folders (each folder
#   once), and qv518_folder_NAME and qv518_page_NAME (the folder of NAME's
#   sources and the manual page that describes it).
#
#   cmake -P cmake/programs.cmake: prints NAME FOLDER PAGE, one program a
#   line, for packaging/release and examples/check.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

function(qv518_read_programs file)
  file(STRINGS ${file} lines)
  set(names "")
  set(folders "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*$" OR line MATCHES "^#")
      continue()
    endif()
    string(REGEX MATCHALL "[^ \t]+" fields "${line}")
    list(LENGTH fields count)
    if(NOT count EQUAL 3)
      message(FATAL_ERROR "${file}:${number}: not NAME FOLDER PAGE: ${line}")
    endif()
    list(GET fields 0 name)
    list(GET fields 1 folder)
    list(GET fields 2 page)
    list(FIND names ${name} listed)
    if(NOT listed EQUAL -1)
      message(FATAL_ERROR "${file}:${number}: ${name} is listed twice")
    endif()
    list(APPEND names ${name})
    list(APPEND folders ${folder})
    set(qv518_folder_${name} ${folder} PARENT_SCOPE)
    set(qv518_page_${name} ${page} PARENT_SCOPE)
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(QV518_PROGRAMS ${names} PARENT_SCOPE)
  set(qv518_program_folders ${folders} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  qv518_read_programs(${CMAKE_CURRENT_LIST_DIR}/../programs.txt)
  foreach(name IN LISTS QV518_PROGRAMS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo
      "${name} ${qv518_folder_${name}} ${qv518_page_${name}}")
  endforeach()
endif()
