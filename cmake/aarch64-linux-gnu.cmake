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

# A static build sets its own emulator, with no library path at all.
find_program(QV518_QEMU_AARCH64 qemu-aarch64)
if(QV518_QEMU_AARCH64 AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QV518_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()
