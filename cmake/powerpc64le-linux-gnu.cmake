# Cross-builds ppc64el (64-bit POWER, little-endian) Linux programs with
# Debian's g++-powerpc64le-linux-gnu; they and their tests run here under
# qemu-user.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(QV518_CROSS_TYPE powerpc64le-linux-gnu)
set(QV518_CROSS_LOADER /lib64/ld64.so.2)
set(QV518_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
