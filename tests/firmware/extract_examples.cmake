# SPDX-License-Identifier: MIT
# Writes each C example of a Markdown file that is marked
#   <!-- example: NAME -->
# right above its ```c block into OUT/NAME.c, so that the tests compile
# (and run) exactly what the page shows. A marker above a block of commands
# (```sh, ```console) is the docs test's.
#   cmake -DDOC=docs/firmware.md -DOUT=dir -P extract_examples.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${DOC} text)
file(MAKE_DIRECTORY ${OUT})
set(names)
while(TRUE)
  string(FIND "${text}" "<!-- example: " at)
  if(at EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${text}" ${at} -1 text)
  # A block of commands is the docs test's (tests/docs/examples_test.sh).
  if(text MATCHES "^<!-- example: [a-z]+ -->\n```(sh|console)\n")
    string(SUBSTRING "${text}" 1 -1 text)
    continue()
  endif()
  if(NOT text MATCHES "^<!-- example: ([a-z_0-9]+) -->\n```c\n")
    message(FATAL_ERROR "${DOC}: an example marker must stand right above a ```c block")
  endif()
  set(name ${CMAKE_MATCH_1})
  string(LENGTH "${CMAKE_MATCH_0}" skip)
  string(SUBSTRING "${text}" ${skip} -1 text)
  string(FIND "${text}" "\n```" end)
  string(SUBSTRING "${text}" 0 ${end} code)
  math(EXPR end "${end} + 4")
  string(SUBSTRING "${text}" ${end} -1 text)
  file(WRITE ${OUT}/${name}.c "/* From ${DOC}. */\n${code}\n")
  list(APPEND names ${name})
endwhile()
if(NOT names)
  message(FATAL_ERROR "${DOC}: no marked examples")
endif()
