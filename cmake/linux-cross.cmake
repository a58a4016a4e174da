# What every toolchain file for another Linux machine shares: Debian's cross
# compilers for it, and how its programs and tests run here. The file that
# includes this one sets, first:
#   CMAKE_SYSTEM_PROCESSOR  the machine, as CMake names it
#   QV518_CROSS_TYPE        the GNU type, the cross compilers' prefix
#                           (aarch64-linux-gnu, say)
#   QV518_CROSS_LOADER      the machine's dynamic loader, where Debian puts it
#   QV518_CROSS_QEMU        qemu-user's program for the machine, or nothing
#                           where this machine runs its programs itself
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${QV518_CROSS_TYPE}-gcc)
set(CMAKE_CXX_COMPILER ${QV518_CROSS_TYPE}-g++)

# Found under the cross compiler's folder, and under any root given on the
# command line (-DCMAKE_FIND_ROOT_PATH=ROOT): the machine's Debian packages
# unpacked in ROOT, say.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QV518_CROSS_TYPE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs and tests run under qemu-user. A static program (QV518_STATIC)
# is given no library path, as it needs none. The others run against
# Debian's C and C++ libraries for the machine: its own where they are
# installed beside this machine's (multiarch), otherwise the cross
# compiler's copies. Never a mix of both: qemu-user looks a file up under its
# library path first, then where it is named, so the loader of the one would
# load the C library of the other. Where this machine runs the programs
# itself, there is no emulator, and tests/CMakeLists.txt finds out whether
# they run.
if(QV518_CROSS_QEMU)
  string(MAKE_C_IDENTIFIER "QV518_${QV518_CROSS_QEMU}" qv518_qemu_variable)
  string(TOUPPER "${qv518_qemu_variable}" qv518_qemu_variable)
  find_program(${qv518_qemu_variable} ${QV518_CROSS_QEMU})
  set(qv518_qemu ${${qv518_qemu_variable}})
  if(qv518_qemu AND QV518_STATIC)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${qv518_qemu})
  elseif(qv518_qemu AND EXISTS ${QV518_CROSS_LOADER})
    set(CMAKE_CROSSCOMPILING_EMULATOR ${qv518_qemu} -L /)
  elseif(qv518_qemu)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${qv518_qemu} -L /usr/${QV518_CROSS_TYPE})
  endif()
endif()
