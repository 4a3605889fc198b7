# SPDX-License-Identifier: MIT
# The first ten minutes of a newcomer: the dependency step, what the
# configure step prints, every command the README, docs/*.md and the manual
# pages show, and the shells' completions.
add_test(NAME deps_step COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/deps_test.sh ${PROJECT_SOURCE_DIR})
add_test(NAME configure_quiet COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/configure_test.sh ${PROJECT_SOURCE_DIR})
add_test(NAME docs_examples COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/examples_test.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
set_tests_properties(deps_step configure_quiet docs_examples PROPERTIES LABELS docs)
set_tests_properties(docs_examples PROPERTIES RESOURCE_LOCK install_manifest)

# The completions, in each shell installed here (./deps.sh test installs zsh,
# fish and bash-completion; bash goes without it where it is missing).
find_program(QVK_ZSH zsh)
find_program(QVK_FISH fish)
find_file(QVK_BASH_COMPLETION bash_completion PATHS /usr/share/bash-completion NO_DEFAULT_PATH)
foreach(shell IN ITEMS bash zsh fish)
  string(TOUPPER ${shell} program)
  if(shell STREQUAL "bash" OR QVK_${program})
    set(bash_completion)
    if(shell STREQUAL "bash" AND QVK_BASH_COMPLETION)
      set(bash_completion ${QVK_BASH_COMPLETION})
    endif()
    add_test(NAME completions_${shell}
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/completions_test.sh ${shell} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}
                     ${bash_completion})
    # cmake --install writes the build's one install_manifest.txt: one at a time.
    set_tests_properties(completions_${shell} PROPERTIES LABELS cli RESOURCE_LOCK install_manifest)
  endif()
endforeach()
