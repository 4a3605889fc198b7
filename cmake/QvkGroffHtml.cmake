# SPDX-License-Identifier: MIT
# QVK_GROFF: groff, where it renders HTML (the Windows package's manuals),
# or empty. The html device is in Debian's package groff; groff-base has the
# program alone. Both the Windows build and the native build that
# cross-builds it (for its summary) ask.
include_guard(GLOBAL)
find_program(QVK_GROFF groff)
if(QVK_GROFF)
  execute_process(COMMAND ${QVK_GROFF} -man -Thtml INPUT_FILE /dev/null
                  OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE qvk_groff_html_failed)
  if(qvk_groff_html_failed)
    set(QVK_GROFF "")
  endif()
endif()
