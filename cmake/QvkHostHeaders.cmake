# SPDX-License-Identifier: MIT
# CLI11 for a cross build: a library of headers alone, the same for every
# target, which Debian installs for the build machine only. Its headers are
# copied into the build folder, so that the target's compiler sees them and
# not the rest of the build machine's /usr/include. Gives CLI11::CLI11 and
# CLI11_FOUND.
find_path(QVK_CLI11_HOST_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(QVK_CLI11_HOST_INCLUDE)
  set(qvk_cli11_copy ${CMAKE_BINARY_DIR}/host-headers)
  file(COPY ${QVK_CLI11_HOST_INCLUDE}/CLI DESTINATION ${qvk_cli11_copy})
  add_library(qvk_cli11 INTERFACE)
  target_include_directories(qvk_cli11 SYSTEM INTERFACE ${qvk_cli11_copy})
  add_library(CLI11::CLI11 ALIAS qvk_cli11)
  set(CLI11_FOUND TRUE)
endif()
