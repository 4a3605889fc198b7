# SPDX-License-Identifier: MIT
# Warnings (and, with QVK_SANITIZE, the sanitizers), and the project's own
# headers (src/, included as "unit/file.h"), on the project's own targets
# only, each for itself: no target passes src/ on, and an installed library
# shows include/ alone: a project that adds this one as a subdirectory, and anything
# it fetches, keeps its own flags. Applied once to every target the project
# defines, so that a target added later cannot be missed.

set(qvk_warning_options)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(qvk_warning_options -Wall -Wextra -Wpedantic -Wshadow)
elseif(MSVC)
  set(qvk_warning_options /W4)
endif()

set(qvk_sanitize_options)
if(QVK_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "QVK_SANITIZE needs GCC or Clang, not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  set(qvk_sanitize_options -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
endif()

# The compiled targets defined in DIRECTORY and every directory below it
# that lies in the source tree.
function(qvk_apply_target_options directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE ${qvk_warning_options} ${qvk_sanitize_options})
      target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
      if(qvk_sanitize_options)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all)
      endif()
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${subdirectory}" NORMALIZE in_tree)
    if(in_tree)
      qvk_apply_target_options(${subdirectory})
    endif()
  endforeach()
endfunction()
