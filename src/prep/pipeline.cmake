# SPDX-License-Identifier: MIT
# Writes blue_noise_table.inc (run it and commit its output when the
# void-and-cluster code changes; a test compares the two). The pipeline's
# sources are libqvk's (src/libqvk_sources.txt).
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(qvk_make_blue_noise ${CMAKE_CURRENT_LIST_DIR}/generate/make_blue_noise.cpp)
  target_link_libraries(qvk_make_blue_noise PRIVATE qvk)
endif()
