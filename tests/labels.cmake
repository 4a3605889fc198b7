# SPDX-License-Identifier: MIT
# Read by CTest after the test program's discovered tests (a TEST_INCLUDE_FILES
# of tests/), whose names it lists in qvk_tests_TESTS: each gets the label
# cli when it runs a built program as a user runs it and compares what it
# prints and writes (qvkconv's end-to-end suites, the suites of qvkprep's
# and qvkview's command lines, the shared conventions and outputs of the
# tools), and unit when it tests code in this process.
set(qvk_cli_tests "^(Cli[A-Za-z]+|Conventions|HostileBitmap|IoFault|QvkprepCli|QvkView|ToolOutputs)\\.|^Fault\\.EndToEnd$")
foreach(qvk_test IN LISTS qvk_tests_TESTS)
  if(qvk_test MATCHES "${qvk_cli_tests}")
    set_tests_properties("${qvk_test}" PROPERTIES LABELS cli)
  else()
    set_tests_properties("${qvk_test}" PROPERTIES LABELS unit)
  endif()
endforeach()
