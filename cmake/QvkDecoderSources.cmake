# SPDX-License-Identifier: MIT
# The decoders' libraries (zlib, libpng, libjpeg-turbo, giflib) built from
# Debian's source packages for the toolchain of this build (Emscripten,
# MinGW-w64, or natively for the equality test), where no system build of
# them exists. cmake/fetch-decoder-sources.sh (run by ./deps.sh test) fetches
# and checks the sources; each is built as a static library with Debian's
# patches and installed into BUILD/decoders. The result is the targets the
# system's libraries give: ZLIB::ZLIB, PNG::PNG, JPEG::JPEG and GIF::GIF.
#
# What decides the bytes stays as in Debian's build: libjpeg-turbo's libjpeg
# 6.2 interface and its defaults (the accurate integer IDCT, fancy
# upsampling), libpng's default configuration. Only the SIMD code is left
# out where the target has none; the test decoder_sources_equal shows that
# the pixels are the same as the system's.
include_guard(GLOBAL)
include(ExternalProject)

cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH qvk_root)
set(QVK_DEBIAN_SOURCES ${qvk_root}/.cache/debian-sources CACHE PATH
    "Where cmake/fetch-decoder-sources.sh put Debian's decoder sources")
# QVK_DECODER_SOURCES_OPTIONAL: without the sources, the tools are left out
# (with a warning) instead of the build stopping.
if(NOT EXISTS ${QVK_DEBIAN_SOURCES}/sources.cmake)
  set(qvk_sources_missing "Debian's decoder sources are not in ${QVK_DEBIAN_SOURCES}: "
    "run ./deps.sh test (or cmake/fetch-decoder-sources.sh ${QVK_DEBIAN_SOURCES})")
  if(QVK_DECODER_SOURCES_OPTIONAL)
    message(WARNING ${qvk_sources_missing} ", so qvkview and qvkprep are not built")
    return()
  endif()
  message(FATAL_ERROR ${qvk_sources_missing})
endif()
include(${QVK_DEBIAN_SOURCES}/sources.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QVK_DEBIAN_SOURCES}/sources.cmake)

set(qvk_decoders_prefix ${CMAKE_BINARY_DIR}/decoders)
file(MAKE_DIRECTORY ${qvk_decoders_prefix}/include)
set(qvk_decoders_args
  -DCMAKE_INSTALL_PREFIX=${qvk_decoders_prefix}
  -DCMAKE_INSTALL_LIBDIR=lib
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON
  -DCMAKE_PREFIX_PATH=${qvk_decoders_prefix}
  -DCMAKE_FIND_ROOT_PATH=${qvk_decoders_prefix}
  -DBUILD_SHARED_LIBS=OFF
  -Wno-dev)
if(CMAKE_TOOLCHAIN_FILE)
  list(APPEND qvk_decoders_args -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
else()
  list(APPEND qvk_decoders_args -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER})
endif()
set(qvk_zlib_archive ${qvk_decoders_prefix}/lib/libz.a)
set(qvk_patch_step ${CMAKE_CURRENT_LIST_DIR}/decoders/apply-debian-patches.cmake)

# One library from its Debian source package: NAME as sources.cmake spells
# it (ZLIB, LIBPNG1_6, ...), then CMAKELISTS FILE for a source whose own
# build is not CMake's (or does not fit), then ExternalProject_Add's
# arguments.
function(qvk_debian_library target name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" CMAKELISTS "")
  set(own_build)
  if(arg_CMAKELISTS)
    set(own_build COMMAND ${CMAKE_COMMAND} -E copy ${arg_CMAKELISTS} <SOURCE_DIR>/CMakeLists.txt)
  endif()
  ExternalProject_Add(${target}
    URL ${QVK_DEB_${name}_ORIG}
    URL_HASH SHA256=${QVK_DEB_${name}_ORIG_SHA256}
    DOWNLOAD_EXTRACT_TIMESTAMP OFF
    PATCH_COMMAND ${CMAKE_COMMAND} -DDEBIAN=${QVK_DEB_${name}_DEBIAN} -DSOURCE_DIR=<SOURCE_DIR> -P ${qvk_patch_step}
          ${own_build}
    CMAKE_ARGS ${qvk_decoders_args}
    INSTALL_DIR ${qvk_decoders_prefix}
    UPDATE_DISCONNECTED ON
    LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_PATCH ON LOG_OUTPUT_ON_FAILURE ON
    ${arg_UNPARSED_ARGUMENTS})
endfunction()

qvk_debian_library(qvk_deb_zlib ZLIB CMAKELISTS ${CMAKE_CURRENT_LIST_DIR}/decoders/zlib.cmake
  BUILD_BYPRODUCTS ${qvk_zlib_archive})
qvk_debian_library(qvk_deb_png LIBPNG1_6
  DEPENDS qvk_deb_zlib
  CMAKE_ARGS -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_FRAMEWORK=OFF
             -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXPORT=ON
             -DZLIB_INCLUDE_DIR=${qvk_decoders_prefix}/include -DZLIB_LIBRARY=${qvk_zlib_archive}
  BUILD_BYPRODUCTS ${qvk_decoders_prefix}/lib/libpng16.a)
set(qvk_jpeg_sizes)
if(EMSCRIPTEN)
  # wasm32's sizes: CMake's check_type_size misreads them from Emscripten's
  # objects, and libjpeg-turbo's Huffman coder needs the true size_t.
  set(qvk_jpeg_sizes -DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4)
endif()
qvk_debian_library(qvk_deb_jpeg LIBJPEG_TURBO
  CMAKE_ARGS -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=0 -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
             -DWITH_JPEG7=OFF -DWITH_JPEG8=OFF -DREQUIRE_SIMD=OFF
             -DCMAKE_INSTALL_LIBDIR=${qvk_decoders_prefix}/lib  # its own install folders take no relative path
             ${qvk_jpeg_sizes}
  BUILD_BYPRODUCTS ${qvk_decoders_prefix}/lib/libjpeg.a)
qvk_debian_library(qvk_deb_gif GIFLIB CMAKELISTS ${CMAKE_CURRENT_LIST_DIR}/decoders/giflib.cmake
  BUILD_BYPRODUCTS ${qvk_decoders_prefix}/lib/libgif.a)

# The targets the system's find modules make, over the installed archives.
function(qvk_debian_target name external archive)
  add_library(${external}_target INTERFACE)
  target_include_directories(${external}_target SYSTEM INTERFACE ${qvk_decoders_prefix}/include)
  target_link_libraries(${external}_target INTERFACE ${archive} ${ARGN})
  add_dependencies(${external}_target ${external})
  add_library(${name} ALIAS ${external}_target)
endfunction()
qvk_debian_target(ZLIB::ZLIB qvk_deb_zlib ${qvk_zlib_archive})
qvk_debian_target(PNG::PNG qvk_deb_png ${qvk_decoders_prefix}/lib/libpng16.a ZLIB::ZLIB)
qvk_debian_target(JPEG::JPEG qvk_deb_jpeg ${qvk_decoders_prefix}/lib/libjpeg.a)
qvk_debian_target(GIF::GIF qvk_deb_gif ${qvk_decoders_prefix}/lib/libgif.a)
set(PNG_FOUND TRUE)
set(JPEG_FOUND TRUE)
set(GIF_FOUND TRUE)
set(QVK_DECODERS_FROM_SOURCE TRUE)
