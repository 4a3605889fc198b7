# SPDX-License-Identifier: MIT
# The Windows release: one folder of qvkconv.exe, the README, the licence
# and the manual as HTML (Windows has no man), packed by CPack as
#   qvkconv-VERSION-windows-x86_64.zip
# qvkconv.exe is linked statically (cmake/mingw-w64-x86_64.cmake), so the
# folder needs no DLL.
install(TARGETS qvkconv RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  message(WARNING "no LICENSE file: the Windows package goes without its licence")
endif()

find_program(QVK_GROFF groff)
# The html device is in Debian's package groff; groff-base has the program alone.
if(QVK_GROFF)
  execute_process(COMMAND ${QVK_GROFF} -man -Thtml INPUT_FILE /dev/null
                  OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE qvk_groff_html_failed)
  if(qvk_groff_html_failed)
    set(QVK_GROFF "")
  endif()
endif()
if(QVK_GROFF)
  set(qvk_manual_html ${CMAKE_BINARY_DIR}/qvkconv.html)
  add_custom_command(
    OUTPUT ${qvk_manual_html}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${QVK_GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/docs/qvkconv.1
            -DOUTPUT=${qvk_manual_html} -P ${CMAKE_CURRENT_LIST_DIR}/QvkRenderManual.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/qvkconv.1 ${CMAKE_CURRENT_LIST_DIR}/QvkRenderManual.cmake
    COMMENT "Manual page as HTML"
    VERBATIM)
  add_custom_target(qvkconv_manual_html ALL DEPENDS ${qvk_manual_html})
  install(FILES ${qvk_manual_html} DESTINATION .)
else()
  message(WARNING "groff with its html device not found, so the Windows package has no manual (on Debian: apt-get install groff)")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME qvkconv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "qvkconv")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_PACKAGE_FILE_NAME qvkconv-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_STRIP_FILES ON)
include(CPack)
