# SPDX-License-Identifier: MIT
# The output encoders: pure, standard library only, in the core library so
# that every program and the web page share them.
target_sources(qvk PRIVATE ${CMAKE_CURRENT_LIST_DIR}/outputs.cpp)
