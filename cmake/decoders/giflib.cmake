# SPDX-License-Identifier: MIT
# giflib's library as its Makefile builds it (libgif: the decoder, the
# encoder and their helpers; not the utilities), for the toolchain CMake is
# given. The patch step copies this file in as the source's CMakeLists.txt.
cmake_minimum_required(VERSION 3.25)
project(giflib C)
add_library(gif STATIC dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c openbsd-reallocarray.c
                       quantize.c)
install(TARGETS gif ARCHIVE DESTINATION lib)
install(FILES gif_lib.h DESTINATION include)
