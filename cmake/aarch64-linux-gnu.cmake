# Cross-builds arm64 (aarch64) Linux programs with Debian's
# g++-aarch64-linux-gnu; they and their tests run here under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QV518_CROSS_TYPE aarch64-linux-gnu)
set(QV518_CROSS_LOADER /lib/ld-linux-aarch64.so.1)
set(QV518_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
