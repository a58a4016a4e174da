# qv518_linux_extras(TARGET VARIABLE CODE [VARIABLE CODE...])
#
# Looks once for each Linux extra that TARGET can use (a call or a flag that
# POSIX.1-2008 does not have) and tells TARGET's sources with VARIABLE=1 or
# VARIABLE=0; the sources keep a plain POSIX path for 0. CODE names the
# variable that holds a program making the calls exactly as the sources make
# them: an extra is used
# only where that compiles, so a system that has a call of the same name
# with other arguments (NetBSD's mremap) takes the plain path.
# QV518_POSIX_ONLY makes every one 0, so that the plain paths are built and
# tested on Linux too. The calls as made are below, one variable each.
include(CheckCXXSourceCompiles)

option(QV518_POSIX_ONLY "Use the plain POSIX paths even where Linux's extras exist" OFF)

set(qv518_extra_mremap [[
#include <sys/mman.h>
int main()
{
    void* const grown = mremap(nullptr, 4096, 8192, 0);
    void* const moved = mremap(nullptr, 4096, 8192, MREMAP_MAYMOVE | MREMAP_FIXED, grown);
    return moved == MAP_FAILED;
}
]])
set(qv518_extra_madv_hugepage [[
#include <sys/mman.h>
int main() { return madvise(nullptr, 0, MADV_HUGEPAGE); }
]])
set(qv518_extra_madv_populate_write [[
#include <sys/mman.h>
int main() { return madvise(nullptr, 0, MADV_POPULATE_WRITE); }
]])
function(qv518_linux_extras target)
  # glibc and musl declare the extras only for _GNU_SOURCE.
  set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE)
  set(CMAKE_REQUIRED_QUIET ON)
  set(extras ${ARGN})
  set(any OFF)
  while(extras)
    list(POP_FRONT extras variable code)
    if(QV518_POSIX_ONLY)
      set(${variable} OFF)
    else()
      check_cxx_source_compiles("${${code}}" ${variable})
    endif()
    message(STATUS "${variable}: ${${variable}}")
    if(${variable})
      target_compile_definitions(${target} PRIVATE ${variable}=1)
      set(any ON)
    else()
      target_compile_definitions(${target} PRIVATE ${variable}=0)
    endif()
  endwhile()
  if(any)
    target_compile_definitions(${target} PRIVATE _GNU_SOURCE)
  endif()
endfunction()
