# SPDX-License-Identifier: MIT
# The first ten minutes of a newcomer: the dependency step, every command
# the README, docs/*.md and the manual pages show, and the shells'
# completions.
add_test(NAME deps_step COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/deps_test.sh ${PROJECT_SOURCE_DIR})
add_test(NAME docs_examples COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/examples_test.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
set_tests_properties(deps_step docs_examples PROPERTIES LABELS docs)

# The completions, in each shell installed here (./deps.sh test installs zsh and fish).
find_program(QVK_ZSH zsh)
find_program(QVK_FISH fish)
foreach(shell IN ITEMS bash zsh fish)
  string(TOUPPER ${shell} program)
  if(shell STREQUAL "bash" OR QVK_${program})
    add_test(NAME completions_${shell}
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/completions_test.sh ${shell} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    set_tests_properties(completions_${shell} PROPERTIES LABELS cli)
  endif()
endforeach()
