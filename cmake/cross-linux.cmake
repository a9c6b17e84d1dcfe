# Cross-build for another Linux architecture with Debian's cross compiler
# (g++-TRIPLET), and run what it builds under QEMU's user-mode emulator
# (qemu-user-static), which takes the target's C and C++ libraries from
# /usr/TRIPLET. The preset names them: CODECHART_CROSS_TRIPLET (e.g.
# aarch64-linux-gnu) and CODECHART_QEMU_ARCH (e.g. aarch64), or instead of
# the emulator, for code the build machine runs itself (i386 on amd64),
# CODECHART_CROSS_LOADER, the target's dynamic loader under /usr/TRIPLET.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CODECHART_CROSS_TRIPLET CODECHART_QEMU_ARCH
     CODECHART_CROSS_LOADER)
if(NOT CODECHART_CROSS_TRIPLET OR NOT (CODECHART_QEMU_ARCH OR CODECHART_CROSS_LOADER))
  message(FATAL_ERROR "cross-linux.cmake needs CODECHART_CROSS_TRIPLET and CODECHART_QEMU_ARCH "
                      "or CODECHART_CROSS_LOADER")
endif()
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${CODECHART_CROSS_TRIPLET})
set(CMAKE_CXX_COMPILER ${CODECHART_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${CODECHART_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(CODECHART_QEMU_ARCH)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CODECHART_QEMU_ARCH}-static -L
                                    /usr/${CODECHART_CROSS_TRIPLET})
else()
  # qemu-i386 (7.2) hangs in fork() in a dynamically linked program, parent
  # and child alike; the amd64 kernel runs i386 code itself.
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/${CODECHART_CROSS_TRIPLET}/${CODECHART_CROSS_LOADER}
                                    --library-path /usr/${CODECHART_CROSS_TRIPLET}/lib)
endif()
# GoogleTest built here for the target, from Debian's googletest source
# package: libgtest-dev is the build machine's.
set(CODECHART_GTEST_SOURCE /usr/src/googletest/googletest)
