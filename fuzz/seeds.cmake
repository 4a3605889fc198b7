# SPDX-License-Identifier: MIT
# The fuzz targets as plain programs over their checked-in seeds, so that the
# seeds run in every test run with any compiler; included by tests/.
set(qvk_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})

foreach(name IN ITEMS convert reader pack bmp_reader decode pipeline png jpeg gif depfile tiny)
  add_executable(fuzz_${name}_seeds ${qvk_fuzz_dir}/fuzz_${name}.cpp ${qvk_fuzz_dir}/seed_runner.cpp)
  target_link_libraries(fuzz_${name}_seeds PRIVATE qvkconv_shell)
  target_include_directories(fuzz_${name}_seeds PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  add_test(NAME fuzz_seeds_${name} COMMAND fuzz_${name}_seeds ${qvk_fuzz_dir}/corpus/${name})
  set_tests_properties(fuzz_seeds_${name} PROPERTIES LABELS unit)
endforeach()
foreach(name IN ITEMS decode png jpeg gif)
  target_link_libraries(fuzz_${name}_seeds PRIVATE qvk_decode)  # the decoders
endforeach()
target_link_libraries(fuzz_bmp_reader_seeds PRIVATE qvk_decode_bmp)
target_link_libraries(fuzz_depfile_seeds PRIVATE qvk_tooling)

# Writes the seeds anew: fuzz_make_seeds fuzz/corpus
add_executable(fuzz_make_seeds ${qvk_fuzz_dir}/make_seeds.cpp)
target_link_libraries(fuzz_make_seeds PRIVATE qvk qvk_fixture qvk_decode qvk_png_writer qvk_hostile_pictures)

# Writes the pipeline fuzzer's seeds anew: fuzz_make_pipeline_seeds fuzz/corpus
add_executable(fuzz_make_pipeline_seeds ${qvk_fuzz_dir}/make_pipeline_seeds.cpp)
