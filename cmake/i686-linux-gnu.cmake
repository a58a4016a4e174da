# Builds i386 (32-bit x86, Debian's i686 baseline, without SSE) Linux
# programs with Debian's g++-i686-linux-gnu. An x86-64 Linux runs them
# itself, against Debian's i386 C and C++ libraries installed beside its own
# (libc6:i386 and libstdc++6:i386, multiarch): no emulator.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QV518_CROSS_TYPE i686-linux-gnu)
set(QV518_CROSS_LOADER /lib/ld-linux.so.2)
set(QV518_CROSS_QEMU "")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
