# SPDX-License-Identifier: MIT
# The Python package's tests (python/tests/run.sh): docs/python.md's commands
# run as a user runs them, in a copy of the sources in a temporary folder, then
# pytest against the built qvkprep, qvkconv and qvkview. They need Debian's
# python3 with its headers, venv, setuptools, wheel, pybind11, Pillow and
# pytest (./deps.sh test).
set(QVK_PYTHON_TESTS AUTO CACHE STRING "Run the Python package's tests: ON, OFF, or AUTO (where Python and its packages are found)")
set_property(CACHE QVK_PYTHON_TESTS PROPERTY STRINGS AUTO ON OFF)
# Debian's own Python, where the dependency step installs the packages, before
# any other on the PATH (pyenv and the like come without them).
if(NOT Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python that the Python package's tests use")
endif()
set(qvk_python_tests OFF)
if(NOT QVK_PYTHON_TESTS STREQUAL "OFF")
  find_package(Python3 COMPONENTS Interpreter Development QUIET)
  set(qvk_python_modules PIL pytest pybind11 setuptools wheel ensurepip)
  if(Python3_FOUND)
    list(JOIN qvk_python_modules ", " qvk_python_imports)
    execute_process(COMMAND ${Python3_EXECUTABLE} -c "import ${qvk_python_imports}"
                    RESULT_VARIABLE qvk_python_missing OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(Python3_FOUND AND qvk_python_missing EQUAL 0)
    set(qvk_python_tests ON)
  elseif(QVK_PYTHON_TESTS STREQUAL "ON")
    message(FATAL_ERROR "The Python package's tests need Python 3 with ${qvk_python_modules} (./deps.sh test)")
  endif()
endif()
if(qvk_python_tests)
  add_test(NAME python_package
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run.sh ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}
                   $<TARGET_FILE:qvkprep> $<TARGET_FILE:qvkconv> $<TARGET_FILE:qvkview>)
  set_tests_properties(python_package PROPERTIES LABELS python)
endif()
