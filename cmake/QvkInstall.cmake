# Installation (bin/, share/man/man1/, the library with its headers, CMake
# package and pkg-config file) and the Debian package (cpack -G DEB).
# On Windows: a flat folder and a zip instead.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/QvkWindowsPackage.cmake)
  return()
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS qvkconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/qvkconv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# qvkview is left out of builds without libpng, and its page with it.
if(TARGET qvkview)
  install(TARGETS qvkview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/qvkview.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(TARGET qvkprep)
  install(TARGETS qvkprep RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/qvkprep.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# libqvk: find_package(qvk) gives the target qvk::qvk; pkg-config qvk the flags.
install(TARGETS qvk EXPORT qvkTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/qvk/qvk.h include/qvk/qvk.hpp include/qvk/prep.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qvk)
set(qvk_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/qvk)
install(EXPORT qvkTargets NAMESPACE qvk:: DESTINATION ${qvk_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/qvkConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/qvkConfig.cmake INSTALL_DESTINATION ${qvk_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/qvkConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qvkConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/qvkConfigVersion.cmake
        DESTINATION ${qvk_cmake_dir})
file(RELATIVE_PATH qvk_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" qvk_pc_to_prefix "${qvk_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/qvk.pc.in ${CMAKE_CURRENT_BINARY_DIR}/qvk.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qvk.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(QVK_PACKAGE_MAINTAINER "qvkconv maintainers <qvkconv@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME qvkconv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "qvkconv")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "qvkconv converts an uncompressed 4- or 8-bit palette BMP of at most 100 x 160
pixels into a five-level grey picture in the Quorvel Packed Graphics format
(.QVK), optionally keeping the band image work file (.QVR). qvkview checks
such files, prints a summary, unpacks them and writes PNG previews and
bitmaps. qvkprep converts PNG, JPEG, GIF and BMP pictures of any size, with
dithering or exact colour maps, into packed images, bitmaps, C headers and
previews.")
set(CPACK_PACKAGE_CONTACT "${QVK_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME qvkconv)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QVK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# dpkg-shlibdeps (dpkg-dev) reads the real dependencies with their versions
# off the binaries; without it the package names them by hand.
find_program(QVK_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(QVK_FILE_PROGRAM file)
if(QVK_DPKG_SHLIBDEPS AND QVK_FILE_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(qvk_depends "libc6" "libstdc++6")
  if(TARGET qvkview)
    list(APPEND qvk_depends "libpng16-16")
  endif()
  if(TARGET qvkprep)
    list(APPEND qvk_depends "libjpeg62-turbo" "libgif7")
  endif()
  list(JOIN qvk_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()

include(CPack)
