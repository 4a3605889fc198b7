# SPDX-License-Identifier: MIT
# The encoded test pictures (picture_files.h) and the hostile pictures built
# on them (hostile_pictures.h), for the tests, the fuzz seeds and the
# benchmarks' hostile set; built with the decoders' libraries.
if(TARGET qvk_decode AND NOT TARGET qvk_hostile_pictures)
  add_library(qvk_picture_files STATIC ${CMAKE_CURRENT_LIST_DIR}/picture_files.cpp)
  target_include_directories(qvk_picture_files PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(qvk_picture_files PUBLIC PNG::PNG JPEG::JPEG GIF::GIF)
  add_library(qvk_hostile_pictures STATIC ${CMAKE_CURRENT_LIST_DIR}/hostile_pictures.cpp)
  target_include_directories(qvk_hostile_pictures PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(qvk_hostile_pictures PUBLIC qvk_decode qvk_picture_files qvk_fixture)
endif()
