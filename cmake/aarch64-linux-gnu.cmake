# Cross build for Linux on 64-bit ARM with Debian's g++-aarch64-linux-gnu, its
# tests run under qemu-user-static:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# The target system's libraries come from Debian's multiarch packages (for
# example libsndfile1-dev:arm64), in the usual folders under /usr.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(_triplet aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${_triplet})

# Libraries, headers and packages only from the target system's folders: the
# cross toolchain's own, and the multiarch ones under / (lib/aarch64-linux-gnu).
# Programs run at build time are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${_triplet} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs, and the discovery of their tests, run under the emulator. The
# system's own aarch64 C library (libc6:arm64) is the one to run with: -L /
# makes the emulator take the dynamic loader and libraries from /. Under qemu
# 7.2 the cross toolchain's copy (libc6-arm64-cross) hangs at the first thread.
find_program(QUORVANE_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(QUORVANE_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVANE_QEMU_AARCH64} -L /)
endif()
