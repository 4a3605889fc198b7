# SPDX-License-Identifier: MIT
# qvkprep itself: the command line, the batch runner and the reports over the
# conversion of a picture file (qvk_convert: the decoders, the picture
# pipeline and the format core) and the tool support (qvk_tooling).
if(CMAKE_CROSSCOMPILING)
  include(${PROJECT_SOURCE_DIR}/cmake/QvkHostHeaders.cmake)
else()
  find_package(CLI11 CONFIG QUIET)  # the warning below says what is missing
endif()
if(NOT CLI11_FOUND)
  message(WARNING "qvkprep needs CLI11, so it is not built (on Debian: ./deps.sh, or apt-get install libcli11-dev)")
  return()
endif()
find_package(Threads REQUIRED)

set(qvkprep_dir ${CMAKE_CURRENT_LIST_DIR})

# Everything but main, so that the tests link the code the program runs.
add_library(qvkprep_cli STATIC
  ${qvkprep_dir}/command_line.cpp
  ${qvkprep_dir}/naming.cpp
  ${qvkprep_dir}/report.cpp
  ${qvkprep_dir}/batch.cpp
  ${qvkprep_dir}/input_job.cpp
)
target_include_directories(qvkprep_cli PUBLIC ${qvkprep_dir} ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(qvkprep_cli PRIVATE QVKPREP_VERSION="${PROJECT_VERSION}")
target_link_libraries(qvkprep_cli PUBLIC qvk_tooling qvk_png_writer CLI11::CLI11 Threads::Threads)
target_link_libraries(qvkprep_cli PUBLIC qvk_convert)

# Next to qvkconv in the build folder, where the README and the tests run it.
add_executable(qvkprep ${qvkprep_dir}/main.cpp)
target_link_libraries(qvkprep PRIVATE qvkprep_cli)
set_target_properties(qvkprep PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} POSITION_INDEPENDENT_CODE ON)
qvk_link_static_runtime(qvkprep)
if(WIN32)
  qvk_utf8_manifest(qvkprep)
endif()
