# SPDX-License-Identifier: MIT
# The tools' shared support (src/tooling), over the core library.

# The option words: pure, so that the web page reads its options with the
# same words and the same refusals as qvkprep.
add_library(qvk_option_words STATIC ${CMAKE_CURRENT_LIST_DIR}/option_words.cpp)
target_link_libraries(qvk_option_words PUBLIC qvk)

# The one PNG writer (libpng), for every preview: qvkprep, qvkview, the web
# page (libpng from Debian's sources there, as in a cross build:
# cmake/QvkDecoderSources.cmake) and the Python module (which compiles
# png_writer.cpp itself). Its own unit, so that the core and qvkconv link no
# libpng.
if(NOT QVK_DECODERS_FROM_SOURCE)
  # QUIET: qvkview and qvkprep warn when it is missing.
  find_package(PNG QUIET GLOBAL)  # GLOBAL: the tests read the previews back with libpng
endif()
if(PNG_FOUND)
  # Shared, or its archives in a program linked static (qvk_link_static_runtime).
  qvk_image_library(qvk_image_png IMPORTED PNG::PNG ARCHIVES libpng16.a libz.a SYSTEM m)
  add_library(qvk_png_writer STATIC ${CMAKE_CURRENT_LIST_DIR}/png_writer.cpp)
  target_link_libraries(qvk_png_writer PUBLIC qvk qvk_image_png)
endif()

# The depfile and the command-line conventions over the OS layer's files
# (src/os), for qvkprep and qvkview, which both need the PNG writer for their
# previews; without libpng neither is built.
if(NOT EMSCRIPTEN)
  if(PNG_FOUND)
    add_library(qvk_tooling STATIC
      ${CMAKE_CURRENT_LIST_DIR}/cli.cpp
      ${CMAKE_CURRENT_LIST_DIR}/depfile.cpp)
    target_link_libraries(qvk_tooling PUBLIC qvk_os qvk_option_words)
  endif()
endif()
