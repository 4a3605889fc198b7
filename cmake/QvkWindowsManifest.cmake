# SPDX-License-Identifier: MIT
# qvk_utf8_manifest(TARGET): the program's manifest (cmake/windows/utf8.manifest)
# as its resource, so that Windows runs it with UTF-8 as its code page.
enable_language(RC)
function(qvk_utf8_manifest target)
  set(rc ${CMAKE_BINARY_DIR}/${target}-manifest.rc)
  # 1 is the program's own manifest, 24 the resource type of manifests.
  file(CONFIGURE OUTPUT ${rc} CONTENT "1 24 \"${PROJECT_SOURCE_DIR}/cmake/windows/utf8.manifest\"\n")
  target_sources(${target} PRIVATE ${rc})
endfunction()
