# SPDX-License-Identifier: MIT
# Installation and the Debian packages (cpack -G DEB), in two components:
#   qvkconv     the programs and their manual pages
#   libqvk-dev  the headers, the static library, the CMake package and qvk.pc
# Each package carries its copyright and changelog in share/doc/<package>/.
# On Windows: a flat folder and a zip instead.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/QvkWindowsPackage.cmake)
  return()
endif()
include(CMakePackageConfigHelpers)

# Debian's packages need compressed manual pages and changelogs; gzip -n
# leaves the name and time out, so that the same sources give the same bytes.
find_program(QVK_GZIP gzip)
if(NOT QVK_GZIP)
  message(STATUS "gzip not found: manual pages and changelogs are installed uncompressed")
endif()
set(qvk_generated_docs)
# Sets ${out_var} to what is installed for FILE: FILE.gz, made at build time,
# or FILE itself without gzip.
function(qvk_gzipped file out_var)
  if(QVK_GZIP)
    add_custom_command(OUTPUT ${file}.gz
      COMMAND ${QVK_GZIP} -n -9 -c ${file} > ${file}.gz
      DEPENDS ${file} VERBATIM)
    set(${out_var} ${file}.gz PARENT_SCOPE)
    set(qvk_generated_docs ${qvk_generated_docs} ${file}.gz PARENT_SCOPE)
  else()
    set(${out_var} ${file} PARENT_SCOPE)
  endif()
endfunction()

# The manual pages carry the version (@PROJECT_VERSION@ in docs/) and are
# built into man/ in the build folder: man -l build/man/qvkconv.1 reads one.
# The same for each program: qvkview and qvkprep are left out of builds
# without their libraries, and their pages with them.
set(qvk_programs qvkconv)
foreach(program IN ITEMS qvkview qvkprep)
  if(TARGET ${program})
    list(APPEND qvk_programs ${program})
  endif()
endforeach()
# The shells' completions, where bash-completion, zsh and fish look: zsh's
# vendor folder under /usr, its site folder under any other prefix.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(qvk_zsh_completions ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions)
else()
  set(qvk_zsh_completions ${CMAKE_INSTALL_DATAROOTDIR}/zsh/site-functions)
endif()
foreach(program IN LISTS qvk_programs)
  set(completions ${PROJECT_SOURCE_DIR}/tools/completions)
  install(FILES ${completions}/${program}.bash DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
          RENAME ${program} COMPONENT qvkconv)
  install(FILES ${completions}/_${program} DESTINATION ${qvk_zsh_completions} COMPONENT qvkconv)
  install(FILES ${completions}/${program}.fish DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d
          COMPONENT qvkconv)
  set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
  configure_file(${PROJECT_SOURCE_DIR}/docs/${program}.1 ${page} @ONLY)
  qvk_gzipped(${page} installed_page)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT qvkconv)
  install(FILES ${installed_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT qvkconv)
endforeach()

# libqvk: find_package(qvk) gives the target qvk::qvk; pkg-config qvk the flags.
install(TARGETS qvk EXPORT qvkTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libqvk-dev)
install(FILES include/qvk/qvk.h include/qvk/qvk.hpp include/qvk/qvk_tiny.h include/qvk/prep.hpp ${PROJECT_BINARY_DIR}/include/qvk/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qvk COMPONENT libqvk-dev)
set(qvk_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/qvk)
install(EXPORT qvkTargets NAMESPACE qvk:: DESTINATION ${qvk_cmake_dir} COMPONENT libqvk-dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/qvkConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/qvkConfig.cmake INSTALL_DESTINATION ${qvk_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/qvkConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qvkConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/qvkConfigVersion.cmake
        DESTINATION ${qvk_cmake_dir} COMPONENT libqvk-dev)
file(RELATIVE_PATH qvk_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" qvk_pc_to_prefix "${qvk_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/qvk.pc.in ${CMAKE_CURRENT_BINARY_DIR}/qvk.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qvk.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT libqvk-dev)

# The changelog's newest entry must be this version: the packages' version
# comes from project(), and the changelog says what it holds.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog qvk_changelog_top LIMIT_COUNT 1)
if(NOT qvk_changelog_top MATCHES "^qvkconv \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with '${qvk_changelog_top}': "
    "give version ${PROJECT_VERSION} an entry at its top")
endif()
# A package with no upstream apart from itself keeps its changelog as changelog.gz.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog COPYONLY)
qvk_gzipped(${PROJECT_BINARY_DIR}/packaging/changelog installed_changelog)
foreach(component IN ITEMS qvkconv libqvk-dev)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${installed_changelog}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${component} COMPONENT ${component})
endforeach()
add_custom_target(qvk_docs ALL DEPENDS ${qvk_generated_docs})

# lintian takes a static-pie qvkconv (a position-independent ELF object with
# no DT_NEEDED) for a shared library that lacks its dependencies; the
# override says why.
if(QVK_CAN_LINK_STATIC_PIE AND QVK_STATIC_RUNTIME AND NOT QVK_SANITIZE)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/qvkconv.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME qvkconv COMPONENT qvkconv)
endif()

set(QVK_PACKAGE_MAINTAINER "qvkconv maintainers <qvkconv@example.org>"
    CACHE STRING "Maintainer field of the Debian packages")

set(CPACK_PACKAGE_NAME qvkconv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "qvkconv")
# CPack's own default, which it never puts in front of a description: each
# package's description below begins with its own synopsis line.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_CONTACT "${QVK_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL qvkconv libqvk-dev)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QVK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_QVKCONV_PACKAGE_NAME qvkconv)
set(CPACK_DEBIAN_QVKCONV_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_QVKCONV_DESCRIPTION
  "palette BMP to five-level grey packed picture converter
qvkconv converts an uncompressed 4- or 8-bit palette BMP of at most 100 x 160
pixels into a five-level grey picture in the Quorvel Packed Graphics format
(.QVK), optionally keeping the band image work file (.QVR). qvkview checks
such files, prints a summary, unpacks them and writes PNG previews and
bitmaps. qvkprep converts PNG, JPEG, GIF and BMP pictures of any size, with
dithering or exact colour maps, into packed images, bitmaps, C headers and
previews.")

set(CPACK_DEBIAN_LIBQVK-DEV_PACKAGE_NAME libqvk-dev)
set(CPACK_DEBIAN_LIBQVK-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBQVK-DEV_DESCRIPTION
  "band image and packed grey picture formats as a C and C++ library
libqvk holds the formats that qvkconv reads and writes as plain functions
over bytes in memory: the bitmap header check, palette to grey levels,
bitmap to band image, band image encode and decode, pack and unpack, and
the picture pipeline of qvkprep (any RGBA picture to five grey levels, and
the bitmaps, C headers and previews made of them). This package holds the
static library, its C and C++ headers, a CMake package (find_package(qvk))
and a pkg-config file (qvk).")
# libqvk is C++ inside: a program that links it links the C++ runtime of the
# compiler that built it (qvk.pc names -lstdc++).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  string(REGEX MATCH "^[0-9]+" qvk_gcc_major "${CMAKE_CXX_COMPILER_VERSION}")
  set(CPACK_DEBIAN_LIBQVK-DEV_PACKAGE_DEPENDS "libstdc++-${qvk_gcc_major}-dev")
endif()

# dpkg-shlibdeps (dpkg-dev) reads the real dependencies with their versions
# off the binaries, qvkview's and qvkprep's image libraries among them.
find_program(QVK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QVK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found (Debian: dpkg-dev): the packages' Depends lack the shared libraries")
endif()

include(CPack)
