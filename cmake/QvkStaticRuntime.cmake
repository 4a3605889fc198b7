# SPDX-License-Identifier: MIT
# A run of qvkconv on the largest picture is mostly process start-up: with
# the shared C++ runtime the dynamic loader spends about 1.7 million
# instructions binding libstdc++ and libm, three times the conversion itself.
# A fully static qvkconv starts with none of that and makes about half the
# system calls. Linking only libstdc++ and libgcc statically keeps glibc's
# loader and saves less, so the option links everything.
#
# It links static-pie rather than plain static: the program still loads at a
# random address (ASLR), and starts as fast as a plain static one.
#
# A static glibc is sound here: qvkconv uses no name service (users, hosts),
# no iconv, no locales and no dlopen, the parts of glibc that load shared
# objects at run time.
#
# ON by default for Release builds (the build a user installs) unless the
# sanitizers are on: their runtimes cannot live in a static program. The
# default is taken when the build folder is first configured. Packagers who
# want the shared runtime set -DQVK_STATIC_RUNTIME=OFF.
set(qvk_static_default OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT QVK_SANITIZE)
  set(qvk_static_default ON)
endif()
option(QVK_STATIC_RUNTIME "Link qvkconv static-pie (C and C++ runtime inside): a faster start" ${qvk_static_default})

if(QVK_STATIC_RUNTIME)
  if(QVK_SANITIZE)
    message(WARNING "QVK_STATIC_RUNTIME is ignored with QVK_SANITIZE: qvkconv is linked dynamically")
    return()
  endif()
  # Static libc and libstdc++ archives come with libc6-dev and libstdc++-dev,
  # and static-pie needs a glibc and a compiler that support it (GCC 8,
  # glibc 2.27); a toolchain may lack them, and then the program is still
  # built, dynamic.
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -fPIE)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  check_cxx_source_compiles([[
    #include <cstdio>
    #include <filesystem>
    int main() { return std::puts(std::filesystem::exists(".") ? "" : "-") < 0; }
  ]] QVK_CAN_LINK_STATIC_PIE)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(QVK_CAN_LINK_STATIC_PIE)
    target_link_options(qvkconv PRIVATE -static-pie)
    # At start the program relocates itself to its random address: 1,700
    # relative relocations, mostly the C library's tables, 24,000
    # instructions a run in the usual form. Packed (DT_RELR, binutils 2.38
    # and glibc 2.36) they cost a third less, and unused sections dropped
    # leave fewer. A C library too old to read the packed form would start
    # the program unrelocated, so the check runs what it links.
    if(NOT CMAKE_CROSSCOMPILING)
      include(CheckCXXSourceRuns)
      set(CMAKE_REQUIRED_FLAGS -fPIE)
      set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie -Wl,-z,pack-relative-relocs)
      check_cxx_source_runs([[
        #include <cstdio>
        const char* const words[] = {"packed", "relocations"};
        int main(int argc, char**) { return std::puts(words[argc % 2]) < 0; }
      ]] QVK_CAN_PACK_RELATIVE_RELOCS)
      unset(CMAKE_REQUIRED_FLAGS)
      unset(CMAKE_REQUIRED_LINK_OPTIONS)
      if(QVK_CAN_PACK_RELATIVE_RELOCS)
        target_link_options(qvkconv PRIVATE -Wl,-z,pack-relative-relocs)
      endif()
    endif()
    target_link_options(qvkconv PRIVATE -Wl,--gc-sections)
  else()
    message(WARNING "QVK_STATIC_RUNTIME: the toolchain cannot link a static-pie program; qvkconv is linked dynamically")
  endif()
endif()
