# SPDX-License-Identifier: MIT
# zlib's library as its own build makes it (libz), for the toolchain CMake is
# given. Debian's source leaves out the win32 folder that zlib's CMakeLists
# wants, so the patch step copies this file in as the CMakeLists.txt.
cmake_minimum_required(VERSION 3.25)
project(zlib C)
add_library(z STATIC adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c infback.c
                     inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c)
if(NOT WIN32)
  # As zlib's configure does where unistd.h exists: gz* use lseek and read.
  target_compile_definitions(z PRIVATE HAVE_UNISTD_H)
endif()
install(TARGETS z ARCHIVE DESTINATION lib)
install(FILES zlib.h zconf.h DESTINATION include)
