cmake_minimum_required(VERSION 3.25)
# Fails unless each of FILES (a ;-list of Mach-O programs) is hardened as
# Apple's linker hardens a program: an executable whose header says it is
# position-independent (PIE), and that does not ask for an executable stack
# (ALLOW_STACK_EXECUTION). Mach-O has no RELRO or interpreter to check: the
# loader is always dyld. Run with cmake -DOTOOL=... -DFILES=... -P, OTOOL
# being Xcode's otool or LLVM's llvm-otool, which print the header alike.
foreach(file IN LISTS FILES)
  execute_process(COMMAND ${OTOOL} -hv ${file}
    OUTPUT_VARIABLE dump ERROR_VARIABLE error RESULT_VARIABLE failed)
  if(failed OR NOT dump MATCHES "\n *MH_MAGIC(_64)? +[^\n]* EXECUTE +[0-9]+ +[0-9]+ +([^\n]*)")
    message(FATAL_ERROR "cannot read ${file} as a Mach-O program: ${error}${dump}")
  endif()
  string(REPLACE " " ";" flags "${CMAKE_MATCH_2}")
  set(missing "")
  if(NOT "PIE" IN_LIST flags)
    list(APPEND missing "position-independent executable")
  endif()
  if("ALLOW_STACK_EXECUTION" IN_LIST flags)
    list(APPEND missing "non-executable stack")
  endif()
  if(missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "${file} lacks: ${missing} (its header's flags: ${CMAKE_MATCH_2})")
  endif()
  message(STATUS "${file}: PIE, non-executable stack")
endforeach()
