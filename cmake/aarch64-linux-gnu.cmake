# SPDX-License-Identifier: MIT
# Cross build for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu) and Debian's
# arm64 libraries (libpng-dev:arm64, libgtest-dev:arm64) installed beside the host's:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# The programs built run on the host under qemu-aarch64 (Debian: qemu-user); ctest, try_run() and
# custom commands do that on their own through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The cross compiler's C and C++ runtime (dynamic linker, libc, libstdc++) lives under this folder;
# the emulator takes them from there.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)

# Libraries and headers come from the cross runtime's folder or from the arm64 packages. Those are
# installed under the host's own root, in /usr/lib/aarch64-linux-gnu and
# /usr/include/aarch64-linux-gnu, which the library architecture selects; arch-independent headers
# and package files (nlohmann-json's) stay in /usr/include and /usr/share. Host programs are found
# as usual.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Never the host's own libraries or arch-specific headers, even through a hint: a host library
# fails only late, at the link, and a host header may compile without a word for the wrong machine.
if(CMAKE_HOST_SYSTEM_PROCESSOR AND NOT CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL "aarch64")
  foreach(dir IN ITEMS /usr/lib /lib /usr/include)
    list(APPEND CMAKE_IGNORE_PATH ${dir}/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu)
  endforeach()
  list(REMOVE_DUPLICATES CMAKE_IGNORE_PATH)
endif()
