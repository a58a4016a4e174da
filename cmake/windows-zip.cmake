cmake_minimum_required(VERSION 3.25)
# Makes the Windows zip from a build folder, the same bytes from every build
# of one commit: the installed programs and their texts (stripped) in name order, each dated
# SOURCE_DATE_EPOCH (the last commit's time when it is not set); the programs
# carry no link time of their own. Needs Info-ZIP's zip. Run with cmake
# -DBUILD_DIR=... -DSOURCE_DIR=... -DZIP=... -P.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULTS_VARIABLE failed ERROR_QUIET)
  if(failed OR epoch STREQUAL "")
    set(epoch 0)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

set(stage ${BUILD_DIR}/zip-stage)
file(REMOVE_RECURSE ${stage})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage} --strip
  --component programs OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${stage} ${stage}/*)
list(SORT files)
# Info-ZIP's zip with -X stores no owner and no access or change times, only
# each file's modification time, in UTC.
foreach(file IN LISTS files)
  execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH} ${file}
    WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -X -D -q ${ZIP} ${files}
  WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "${ZIP}: ${files}")
