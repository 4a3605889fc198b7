# SPDX-License-Identifier: MIT
# Fails when the files in FOLDER are more than LIMIT bytes together, and
# says what each weighs.
#   cmake -DFOLDER=build-web -DLIMIT=1048576 -P size_check.cmake
file(GLOB files LIST_DIRECTORIES false ${FOLDER}/*)
set(total 0)
set(listing)
foreach(path IN LISTS files)
  file(SIZE ${path} size)
  math(EXPR total "${total} + ${size}")
  cmake_path(GET path FILENAME name)
  string(APPEND listing "\n  ${name}: ${size} bytes")
endforeach()
if(total GREATER LIMIT)
  message(FATAL_ERROR "qvkstudio's files are ${total} bytes together, more than ${LIMIT}:${listing}")
endif()
message(STATUS "qvkstudio's files: ${total} bytes together (at most ${LIMIT})")
