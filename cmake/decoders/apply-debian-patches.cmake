# SPDX-License-Identifier: MIT
# ExternalProject's patch step for a Debian source package: unpacks the
# package's debian/ folder into SOURCE_DIR and applies debian/patches/series
# in order, as dpkg-source -x does, so that the build compiles the code of
# Debian's binary package and not the bare upstream release.
#   cmake -DDEBIAN=pkg.debian.tar.xz -DSOURCE_DIR=... -P apply-debian-patches.cmake
file(ARCHIVE_EXTRACT INPUT ${DEBIAN} DESTINATION ${SOURCE_DIR})
set(series ${SOURCE_DIR}/debian/patches/series)
if(NOT EXISTS ${series})
  return()
endif()
find_program(PATCH patch REQUIRED)
file(STRINGS ${series} lines)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  # quilt's series: the patch's name, then its options (-p0 and the like).
  separate_arguments(words UNIX_COMMAND "${line}")
  list(POP_FRONT words name)
  set(strip -p1)
  foreach(word IN LISTS words)
    if(word MATCHES "^-p[0-9]+$")
      set(strip ${word})
    endif()
  endforeach()
  execute_process(COMMAND ${PATCH} ${strip} --forward --batch --silent -i debian/patches/${name}
                  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Debian's patch ${name} does not apply to ${SOURCE_DIR}")
  endif()
endforeach()
