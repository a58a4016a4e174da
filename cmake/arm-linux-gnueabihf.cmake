# Cross-builds armhf (32-bit Arm, hard float) Linux programs with Debian's
# g++-arm-linux-gnueabihf; they and their tests run here under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(QV518_CROSS_TYPE arm-linux-gnueabihf)
set(QV518_CROSS_LOADER /lib/ld-linux-armhf.so.3)
set(QV518_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
