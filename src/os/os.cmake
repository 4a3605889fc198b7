# SPDX-License-Identifier: MIT
# The one OS layer (src/os) of every program: files, identities, locks,
# outputs written whole, signals. It links nothing but the C++ standard
# library and the system, so that qvkconv, linked static, needs no more; the
# tools' outputs are objects of their own, which qvkconv's link leaves out.
if(WIN32)
  set(qvk_os_sources windows.cpp windows_output.cpp)
else()
  set(qvk_os_sources posix.cpp posix_output.cpp)
endif()
list(TRANSFORM qvk_os_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
add_library(qvk_os STATIC ${qvk_os_sources} ${CMAKE_CURRENT_LIST_DIR}/input.cpp)
target_compile_features(qvk_os PUBLIC cxx_std_20)
# qvkconv is linked static-pie.
set_target_properties(qvk_os PROPERTIES POSITION_INDEPENDENT_CODE ON)
