# Cross-builds arm64 (aarch64) Linux programs with Debian's
# g++-aarch64-linux-gnu; they and their tests run here under qemu-user, which
# finds arm64's C library in Debian's cross folder when they need it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs and tests run under qemu-user: given arm64's C library where
# they link it, and no library path at all where they are static
# (QV518_STATIC), so that a program that needed one would fail.
find_program(QV518_QEMU_AARCH64 qemu-aarch64)
if(QV518_QEMU_AARCH64 AND QV518_STATIC)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QV518_QEMU_AARCH64})
elseif(QV518_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QV518_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()
