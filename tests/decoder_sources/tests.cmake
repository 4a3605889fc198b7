# SPDX-License-Identifier: MIT
# decoder_sources_equal: qvkprep's decoders built against Debian's source
# packages give the system libraries' pixels, natively without SIMD, in
# WebAssembly and on Windows, wherever this machine can build and run each
# (./deps.sh test fetches the sources and installs the tools).
set(QVK_DEBIAN_SOURCES ${PROJECT_SOURCE_DIR}/.cache/debian-sources CACHE PATH
    "Where cmake/fetch-decoder-sources.sh put Debian's decoder sources")
find_program(QVK_EMCMAKE emcmake)
find_program(QVK_NODE node)
# WebAssembly and Windows where their tests are not turned off; none of it
# in a sanitized build, whose sanitizers cannot see into the builds it makes
# (it ran in the plain build already).
set(qvk_decoder_targets native)
if(QVK_EMCMAKE AND QVK_NODE AND NOT QVK_WEB_TESTS STREQUAL "OFF")
  list(APPEND qvk_decoder_targets wasm)
endif()
if(qvk_wine_tests)
  list(APPEND qvk_decoder_targets windows)
endif()
if(QVK_SANITIZE)
  return()
endif()
if(EXISTS ${QVK_DEBIAN_SOURCES}/sources.cmake)
  add_test(NAME decoder_sources_equal
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run.sh ${CMAKE_BINARY_DIR}/decoder_sources ${qvk_decoder_targets})
  set_tests_properties(decoder_sources_equal PROPERTIES
    ENVIRONMENT "WINE=${QVK_WINE};QVK_DEBIAN_SOURCES=${QVK_DEBIAN_SOURCES}" TIMEOUT 900 LABELS decoders)
endif()
