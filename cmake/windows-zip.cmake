cmake_minimum_required(VERSION 3.25)
# Makes the Windows zip from a build folder, the same bytes from every build
# of one commit: the installed files (stripped) in name order, each dated
# SOURCE_DATE_EPOCH (the last commit's time when it is not set), no link
# time in the programs. Run with cmake -DBUILD_DIR=... -DSOURCE_DIR=...
# -DZIP=... -P.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULTS_VARIABLE failed ERROR_QUIET)
  if(failed OR epoch STREQUAL "")
    set(epoch 0)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
string(TIMESTAMP date "%Y-%m-%d %H:%M:%S UTC" UTC) # SOURCE_DATE_EPOCH's time

set(stage ${BUILD_DIR}/zip-stage)
file(REMOVE_RECURSE ${stage})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage} --strip
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${stage} ${stage}/*)
list(SORT files)
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
    ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip --mtime=${date} -- ${files}
  WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "${ZIP}: ${files}")
