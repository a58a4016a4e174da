# The one reader of programs.txt, for the build and for every script that
# needs the list. Each line that is neither blank nor starts with # names one
# program: NAME FOLDER PAGE SUMMARY, in fields split by spaces or tabs, the
# summary being the rest of the line. Any other line, or a name listed
# twice, is an error that names the line.
#
#   include(cmake/programs.cmake), then qv518_read_programs(FILE): sets
#   QV518_PROGRAMS (the names, in order), qv518_program_folders (each folder
#   once), QV518_PAGES (each manual page once), and qv518_folder_NAME,
#   qv518_page_NAME and qv518_summary_NAME (the folder of NAME's sources,
#   the manual page that describes it, what it does). The texts that list
#   the programs are made from them: qv518_program_table and
#   qv518_page_texts, below.
#
#   cmake -P cmake/programs.cmake: prints NAME FOLDER PAGE, one program a
#   line, for packaging/release and examples/check.
#   cmake -DLIST=debian -P cmake/programs.cmake: prints the programs as the
#   Debian package's description lists them, on one line, each line break
#   written ${Newline} (debian/rules).
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

function(qv518_read_programs file)
  file(STRINGS ${file} lines)
  set(names "")
  set(folders "")
  set(pages "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*$" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^([^ \t]+)[ \t]+([^ \t]+)[ \t]+([^ \t]+)[ \t]+([^ \t].*)$")
      message(FATAL_ERROR "${file}:${number}: not NAME FOLDER PAGE SUMMARY: ${line}")
    endif()
    set(name ${CMAKE_MATCH_1})
    list(FIND names ${name} listed)
    if(NOT listed EQUAL -1)
      message(FATAL_ERROR "${file}:${number}: ${name} is listed twice")
    endif()
    list(APPEND names ${name})
    list(APPEND folders ${CMAKE_MATCH_2})
    list(APPEND pages ${CMAKE_MATCH_3})
    set(qv518_folder_${name} ${CMAKE_MATCH_2} PARENT_SCOPE)
    set(qv518_page_${name} ${CMAKE_MATCH_3} PARENT_SCOPE)
    string(STRIP "${CMAKE_MATCH_4}" summary)
    set(qv518_summary_${name} "${summary}" PARENT_SCOPE)
  endforeach()
  list(REMOVE_DUPLICATES folders)
  list(REMOVE_DUPLICATES pages)
  set(QV518_PROGRAMS ${names} PARENT_SCOPE)
  set(qv518_program_folders ${folders} PARENT_SCOPE)
  set(QV518_PAGES ${pages} PARENT_SCOPE)
endfunction()

# qv518_program_table(OUT INDENT SUFFIX WIDTH): the programs as a table of
# lines no wider than WIDTH, one entry a program: INDENT, its name and
# SUFFIX (".exe", or nothing), then its summary, filled by fmt to the
# columns left and set under itself.
function(qv518_program_table out indent suffix width)
  find_program(QV518_FMT fmt REQUIRED)
  set(widest 0)
  foreach(name IN LISTS QV518_PROGRAMS)
    string(LENGTH "${name}${suffix}" length)
    if(length GREATER widest)
      set(widest ${length})
    endif()
  endforeach()
  string(LENGTH "${indent}" column)
  math(EXPR column "${column} + ${widest} + 2")
  math(EXPR room "${width} - ${column}")
  string(REPEAT " " ${column} hanging)
  set(table "")
  foreach(name IN LISTS QV518_PROGRAMS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${qv518_summary_${name}}"
      COMMAND ${QV518_FMT} -w ${room} OUTPUT_VARIABLE summary COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "\n$" "" summary "${summary}")
    string(REPLACE "\n" "\n${hanging}" summary "${summary}")
    string(LENGTH "${indent}${name}${suffix}" length)
    math(EXPR gap "${column} - ${length}")
    string(REPEAT " " ${gap} padding)
    string(APPEND table "${indent}${name}${suffix}${padding}${summary}\n")
  endforeach()
  set(${out} "${table}" PARENT_SCOPE)
endfunction()

# qv518_page_texts(PAGE): what the manual page PAGE says of the programs:
# QV518_PAGE_NAMES, the programs it describes ("nametally2, nametally1");
# QV518_PAGE_SUMMARY, what the program it is named after does; and
# QV518_SEE_ALSO, its SEE ALSO section: qv518(7), then every other program's
# page. PAGE qv518 is qv518(7), whose SEE ALSO names every program's page.
function(qv518_page_texts page)
  set(names "")
  foreach(name IN LISTS QV518_PROGRAMS)
    if(qv518_page_${name} STREQUAL page)
      list(APPEND names ${name})
    endif()
  endforeach()
  list(JOIN names ", " names)
  set(see_also "")
  if(NOT page STREQUAL "qv518")
    list(APPEND see_also ".BR qv518 (7)")
  endif()
  foreach(other IN LISTS QV518_PAGES)
    if(NOT other STREQUAL page)
      list(APPEND see_also ".BR ${other} (1)")
    endif()
  endforeach()
  list(JOIN see_also ",\n" see_also)
  set(see_also ".SH SEE ALSO\n${see_also}")
  set(QV518_PAGE_NAMES "${names}" PARENT_SCOPE)
  set(QV518_PAGE_SUMMARY "${qv518_summary_${page}}" PARENT_SCOPE)
  set(QV518_SEE_ALSO "${see_also}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  qv518_read_programs(${CMAKE_CURRENT_LIST_DIR}/../programs.txt)
  if(LIST STREQUAL "debian")
    # Each line of the description starts with a space, which debian/control
    # puts before the first and dpkg-gencontrol after each ${Newline}; lines
    # that start with more are shown as they stand.
    qv518_program_table(table "  " "" 78)
    string(REGEX REPLACE "\n$" "" table "${table}")
    string(REPLACE "\n" "\${Newline}" table "${table}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${table}")
  else()
    foreach(name IN LISTS QV518_PROGRAMS)
      execute_process(COMMAND ${CMAKE_COMMAND} -E echo
        "${name} ${qv518_folder_${name}} ${qv518_page_${name}}")
    endforeach()
  endif()
endif()
