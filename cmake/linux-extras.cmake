# qv518_linux_extras(TARGET VARIABLE SYMBOL HEADER [VARIABLE SYMBOL HEADER...])
#
# Looks once for each Linux extra that TARGET can use (a call or a flag that
# POSIX.1-2008 does not have) and tells TARGET's sources with VARIABLE=1 or
# VARIABLE=0; the sources keep a plain POSIX path for 0. QV518_POSIX_ONLY
# makes every one 0, so that the plain paths are built and tested on Linux
# too.
include(CheckSymbolExists)

function(qv518_linux_extras target)
  set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE)
  set(extras ${ARGN})
  set(any OFF)
  while(extras)
    list(POP_FRONT extras variable symbol header)
    if(QV518_POSIX_ONLY)
      set(${variable} OFF)
    else()
      check_symbol_exists(${symbol} ${header} ${variable})
    endif()
    if(${variable})
      target_compile_definitions(${target} PRIVATE ${variable}=1)
      set(any ON)
    else()
      target_compile_definitions(${target} PRIVATE ${variable}=0)
    endif()
  endwhile()
  if(any)
    # glibc and musl declare the extras only for _GNU_SOURCE.
    target_compile_definitions(${target} PRIVATE _GNU_SOURCE)
  endif()
endfunction()
