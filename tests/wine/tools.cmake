# SPDX-License-Identifier: MIT
# wine_tools: qvkprep.exe and qvkview.exe under Wine give the native
# programs' files, texts and exit codes (tools_under_wine.sh), with names
# beyond ASCII; wine_cases: the golden cases (tests/cases) on them and on
# the qvkconv.exe beside them. Their folder is QVK_WINDOWS_TOOLS
# (.ci/windows.sh names the unpacked zip), or that of the qvkconv.exe the
# Wine tests run.
set(QVK_WINDOWS_TOOLS "" CACHE PATH "The folder of qvkprep.exe and qvkview.exe of a Windows build, for the tests under Wine")
set(qvk_windows_tools ${QVK_WINDOWS_TOOLS})
if(NOT qvk_windows_tools AND QVK_WINDOWS_QVKCONV AND EXISTS ${QVK_DEBIAN_SOURCES}/sources.cmake)
  get_filename_component(qvk_windows_tools ${QVK_WINDOWS_QVKCONV} DIRECTORY)
endif()
if(qvk_windows_tools AND TARGET qvkprep AND TARGET qvkview)
  add_executable(decoder_fixtures ${CMAKE_CURRENT_LIST_DIR}/../decoder_sources/fixtures.cpp)
  target_link_libraries(decoder_fixtures PRIVATE qvk_picture_files qvk_fixture)
  add_test(NAME wine_tools
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_under_wine.sh ${QVK_WINE} ${qvk_windows_tools}/qvkconv.exe
                   bash ${CMAKE_CURRENT_LIST_DIR}/tools_under_wine.sh ${QVK_WINE} ${qvk_windows_tools}
                   $<TARGET_FILE_DIR:qvkprep> $<TARGET_FILE:decoder_fixtures> ${PROJECT_SOURCE_DIR}/examples/HILLS.BMP)
  set_tests_properties(wine_tools PROPERTIES LABELS windows TIMEOUT 600)
  # The golden cases (tests/cases) on the same programs.
  add_test(NAME wine_cases
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_under_wine.sh ${QVK_WINE} ${qvk_windows_tools}/qvkconv.exe
                   bash ${CMAKE_CURRENT_LIST_DIR}/cases_under_wine.sh ${qvk_windows_tools} ${PROJECT_SOURCE_DIR}/tests/cases)
  set_tests_properties(wine_cases PROPERTIES LABELS windows TIMEOUT 600)
endif()
