# SPDX-License-Identifier: MIT
# The Windows release: one folder of qvkconv.exe, qvkprep.exe and
# qvkview.exe, a short readme of Windows commands
# (packaging/windows/README.txt), the licence and the manuals as HTML
# (Windows has no man), packed by CPack as
#   qvkconv-VERSION-windows-x86_64.zip
# The programs are linked statically (cmake/mingw-w64-x86_64.cmake, and the
# decoders from Debian's sources), so the folder needs no DLL.
set(qvk_windows_programs qvkconv)
foreach(tool qvkprep qvkview)
  if(TARGET ${tool})
    list(APPEND qvk_windows_programs ${tool})
  endif()
endforeach()
install(TARGETS ${qvk_windows_programs} RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  message(WARNING "no LICENSE file: the Windows package goes without its licence")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/QvkGroffHtml.cmake)
if(QVK_GROFF)
  set(qvk_manuals_html)
  foreach(program IN LISTS qvk_windows_programs)
    set(page ${PROJECT_SOURCE_DIR}/docs/${program}.1)
    # The version in the page, as the installed manual pages have it.
    set(versioned ${CMAKE_BINARY_DIR}/manual-source/${program}.1)
    configure_file(${page} ${versioned} @ONLY)
    set(html ${CMAKE_BINARY_DIR}/${program}.html)
    add_custom_command(
      OUTPUT ${html}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${QVK_GROFF} -DPAGE=${versioned} -DOUTPUT=${html}
              -P ${CMAKE_CURRENT_LIST_DIR}/QvkRenderManual.cmake
      DEPENDS ${versioned} ${CMAKE_CURRENT_LIST_DIR}/QvkRenderManual.cmake
      COMMENT "Manual page ${program}.1 as HTML"
      VERBATIM)
    list(APPEND qvk_manuals_html ${html})
  endforeach()
  add_custom_target(qvkconv_manual_html ALL DEPENDS ${qvk_manuals_html})
  install(FILES ${qvk_manuals_html} DESTINATION .)
else()
  message(WARNING "groff with its html device not found, so the Windows package has no manual (on Debian: apt-get install groff)")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME qvkconv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "qvkconv")
# What the zip holds: the three programs (no library, page or module).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "qvkconv, qvkprep and qvkview: pictures to five-level grey packed pictures (.QVK) and back")
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_PACKAGE_FILE_NAME qvkconv-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_STRIP_FILES ON)
include(CPack)
