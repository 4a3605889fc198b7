# SPDX-License-Identifier: MIT
# The bitmap reader and the output encoders: pure, standard library only, in
# the core library so that every program and the web page share them.
target_sources(qvk PRIVATE ${CMAKE_CURRENT_LIST_DIR}/bmp_reader.cpp ${CMAKE_CURRENT_LIST_DIR}/outputs.cpp)
