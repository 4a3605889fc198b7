# SPDX-License-Identifier: MIT
# cmake -DGROFF=... -DPAGE=... -DOUTPUT=... -P QvkRenderManual.cmake
# A manual page as HTML. groff writes to standard output only, and a
# redirection in a build rule is up to the generator's shell.
execute_process(COMMAND ${GROFF} -man -Thtml -ww ${PAGE}
                OUTPUT_FILE ${OUTPUT}
                ERROR_VARIABLE warnings
                RESULT_VARIABLE failed)
if(failed OR warnings)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "groff could not render ${PAGE} cleanly: ${failed}\n${warnings}")
endif()
