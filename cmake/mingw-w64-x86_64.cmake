# SPDX-License-Identifier: MIT
# Cross-building for 64-bit Windows with Debian's MinGW-w64 (packages
# g++-mingw-w64-x86-64-posix, binutils-mingw-w64-x86-64):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The posix thread model is the one whose libstdc++ has std::thread and
# std::mutex; the win32 model's lacks them, and GoogleTest or a later tool
# that uses them would not build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(qvk_mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${qvk_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${qvk_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${qvk_mingw_triple}-windres)
set(CMAKE_AR ${qvk_mingw_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${qvk_mingw_triple}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${qvk_mingw_triple}-strip CACHE FILEPATH "")

# Headers and libraries come from the MinGW tree only; programs (generators,
# groff) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${qvk_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in, so that qvkconv.exe runs
# with no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
