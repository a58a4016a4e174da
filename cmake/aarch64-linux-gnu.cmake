# Cross-builds arm64 (aarch64) Linux programs with Debian's
# g++-aarch64-linux-gnu; they and their tests run here under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Found under the cross compiler's folder, and under any root given on the
# command line (-DCMAKE_FIND_ROOT_PATH=ROOT): arm64 Debian packages unpacked
# in ROOT, say.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs and tests run under qemu-user. A static program (QV518_STATIC)
# is given no library path, as it needs none. The others run against
# Debian's arm64 C and C++ libraries: arm64's own where they are installed
# beside this machine's (libc6:arm64 and libstdc++6:arm64, multiarch),
# otherwise the cross compiler's copies. Never a mix of both: qemu-user looks
# a file up under its library path first, then where it is named, so the
# loader of the one would load the C library of the other.
find_program(QV518_QEMU_AARCH64 qemu-aarch64)
if(QV518_QEMU_AARCH64 AND QV518_STATIC)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QV518_QEMU_AARCH64})
elseif(QV518_QEMU_AARCH64 AND EXISTS /lib/ld-linux-aarch64.so.1)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QV518_QEMU_AARCH64} -L /)
elseif(QV518_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QV518_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()
