# Cross-compiling for 64-bit ARM Linux on Debian, with the arm64 libraries
# installed beside the native ones through multiarch (scripts/bootstrap.sh with
# HALVANE_ARM64=1 installs them):
#
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# Headers shared by every architecture stay in /usr/include, the arm64 libraries
# and their pkg-config and CMake files are in /usr/lib/aarch64-linux-gnu. The test
# programs run under qemu-user, so ctest and gtest_discover_tests work as in a
# native build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(HALVANE_TRIPLET aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${HALVANE_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${HALVANE_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${HALVANE_TRIPLET})

# Libraries, headers and packages come from the target's folders only (the cross
# C library under /usr/aarch64-linux-gnu, the multiarch ones under / with their
# lib/aarch64-linux-gnu folders), programs run during the build from the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${HALVANE_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the target's .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${HALVANE_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})

# Target programs (the tests, their listing at PRE_TEST discovery) run through
# user-mode emulation. They load with the arm64 C library of the multiarch
# packages (/lib/ld-linux-aarch64.so.1), the same build the arm64 libraries
# were made with. Not with the cross compiler's older copy under
# /usr/aarch64-linux-gnu (qemu's -L): its condition variables lose wake-ups,
# and the timer tests hang on it.
find_program(HALVANE_QEMU qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${HALVANE_QEMU})
