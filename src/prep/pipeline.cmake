# SPDX-License-Identifier: MIT
# qvkprep's picture pipeline, part of the core library. No floating-point
# contraction: a fused multiply-add rounds differently from a multiply and
# an add, and the pipeline must give the same bytes on every platform.
set(qvk_prep_sources
  ${CMAKE_CURRENT_LIST_DIR}/colour.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rotate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resample.cpp
  ${CMAKE_CURRENT_LIST_DIR}/levels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tone.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assign.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clusters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kind.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blue_noise.cpp
  ${CMAKE_CURRENT_LIST_DIR}/void_and_cluster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pipeline.cpp
)
target_sources(qvk PRIVATE ${qvk_prep_sources})
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set_source_files_properties(${qvk_prep_sources} PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
endif()

# Writes blue_noise_table.inc (run it and commit its output when the
# void-and-cluster code changes; a test compares the two).
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(qvk_make_blue_noise ${CMAKE_CURRENT_LIST_DIR}/generate/make_blue_noise.cpp)
  target_link_libraries(qvk_make_blue_noise PRIVATE qvk qvk_internal)
endif()
