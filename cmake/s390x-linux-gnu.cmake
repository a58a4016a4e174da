# Cross-builds s390x (64-bit IBM Z, big-endian) Linux programs with Debian's
# g++-s390x-linux-gnu; they and their tests run here under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(QV518_CROSS_TYPE s390x-linux-gnu)
set(QV518_CROSS_LOADER /lib/ld64.so.1)
set(QV518_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
