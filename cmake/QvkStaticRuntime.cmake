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
# A static glibc is sound here: qvkconv, qvkprep and qvkview use no name
# service (users, hosts), no iconv, no locales and no dlopen, the parts of
# glibc that load shared objects at run time. qvkprep and qvkview, most of
# whose runs are one small picture, gain the same start, and take their
# image libraries static too.
#
# ON by default for Release builds (the build a user installs) unless the
# sanitizers are on: their runtimes cannot live in a static program. The
# default is taken when the build folder is first configured. Packagers who
# want the shared runtime set -DQVK_STATIC_RUNTIME=OFF.
set(qvk_static_default OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT QVK_SANITIZE)
  set(qvk_static_default ON)
endif()
option(QVK_STATIC_RUNTIME "Link qvkconv, qvkprep and qvkview static-pie (C and C++ runtime and image libraries inside): a faster start" ${qvk_static_default})

# Whether the programs are linked static-pie, and with what: set once here,
# applied to each program by qvk_link_static_runtime.
set(qvk_static_link_options "")
if(QVK_STATIC_RUNTIME AND NOT EMSCRIPTEN)  # a web build has no programs
  if(QVK_SANITIZE)
    message(WARNING "QVK_STATIC_RUNTIME is ignored with QVK_SANITIZE: the programs are linked dynamically")
  else()
    # Static libc and libstdc++ archives come with libc6-dev and libstdc++-dev,
    # and static-pie needs a glibc and a compiler that support it (GCC 8,
    # glibc 2.27); a toolchain may lack them, and then the programs are
    # still built, dynamic.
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
      list(APPEND qvk_static_link_options -static-pie)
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
          list(APPEND qvk_static_link_options -Wl,-z,pack-relative-relocs)
        endif()
      endif()
      list(APPEND qvk_static_link_options -Wl,--gc-sections)
    else()
      message(WARNING "QVK_STATIC_RUNTIME: the toolchain cannot link a static-pie program; the programs are linked dynamically")
    endif()
  endif()
endif()

# Links target static-pie where the option and the toolchain allow it. Its
# image libraries (qvk_image_library) are then their static archives.
function(qvk_link_static_runtime target)
  if(qvk_static_link_options)
    target_link_options(${target} PRIVATE ${qvk_static_link_options})
    set_target_properties(${target} PROPERTIES QVK_STATIC_IMAGE_LIBRARIES ON)
  endif()
endfunction()

# An image library as the program that links it needs it: name is linked
# in its shared form (the imported target), or, in a program linked static
# (qvk_link_static_runtime), its archives (the first of each group of names
# found, then the system libraries it needs, such as m). Debian ships the
# archives with the -dev packages (libpng.a, libjpeg.a, libgif.a, libz.a).
# Without them the static program cannot be linked: the error names the
# archive.
#   qvk_image_library(NAME IMPORTED ARCHIVES name... [SYSTEM lib...])
function(qvk_image_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "IMPORTED" "ARCHIVES;SYSTEM")
  add_library(${name} INTERFACE)
  # Built from Debian's sources (cmake/QvkDecoderSources.cmake): static already.
  if(QVK_DECODERS_FROM_SOURCE)
    target_link_libraries(${name} INTERFACE ${arg_IMPORTED})
    return()
  endif()
  set(static $<BOOL:$<TARGET_PROPERTY:QVK_STATIC_IMAGE_LIBRARIES>>)
  target_link_libraries(${name} INTERFACE $<$<NOT:${static}>:${arg_IMPORTED}>)
  if(NOT qvk_static_link_options)
    return()
  endif()
  foreach(archive IN LISTS arg_ARCHIVES)
    string(MAKE_C_IDENTIFIER "QVK_ARCHIVE_${archive}" variable)
    find_library(${variable} NAMES ${archive})
    if(NOT ${variable})
      message(FATAL_ERROR "QVK_STATIC_RUNTIME: ${archive} not found (on Debian it comes with the library's -dev "
        "package); install it, or configure with -DQVK_STATIC_RUNTIME=OFF")
    endif()
    target_link_libraries(${name} INTERFACE $<${static}:${${variable}}>)
  endforeach()
  foreach(library IN LISTS arg_SYSTEM)
    target_link_libraries(${name} INTERFACE $<${static}:${library}>)
  endforeach()
endfunction()
