# SPDX-License-Identifier: MIT
# The firmware decoder on its targets: firmware images cross-built with
# Debian's gcc-arm-none-eabi (Cortex-M0 under QEMU's micro:bit, Cortex-M3
# under its MPS2 AN385) and gcc-avr (ATmega328P under simavr), each running
# target/harness.c over the golden files and compared with the lines the
# host library makes for them (tiny_golden_gen). Where a tool is missing
# the test is not configured; .ci/run fails then.
add_executable(tiny_golden_gen tiny_golden_gen.cpp)
target_link_libraries(tiny_golden_gen PRIVATE qvk qvk_fixture)
target_include_directories(tiny_golden_gen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

find_program(QVK_ARM_GCC arm-none-eabi-gcc)
find_program(QVK_QEMU_ARM qemu-system-arm)
find_program(QVK_AVR_GCC avr-gcc)
find_program(QVK_SIMAVR simavr)

set(qvk_target_dir ${CMAKE_CURRENT_SOURCE_DIR}/target)
set(qvk_target_sources ${qvk_target_dir}/harness.c ${qvk_target_dir}/platform.h ${qvk_target_dir}/sweep.h
    ${PROJECT_SOURCE_DIR}/include/qvk/qvk_tiny.h)
set(qvk_target_flags -std=c99 -Os -ffreestanding ${qvk_tiny_strict_flags} -I${PROJECT_SOURCE_DIR}/include -I${qvk_target_dir})

# qvk_firmware(NAME UNPACK_CAP COMPILER PLATFORM_SOURCE FLAGS...): NAME/fw.elf
# and NAME/expected.txt, linked with the libraries in qvk_firmware_libs.
function(qvk_firmware name unpack_cap compiler platform_source)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(OUTPUT ${dir}/fw.elf ${dir}/expected.txt
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND tiny_golden_gen ${dir} ${unpack_cap}
    COMMAND ${compiler} ${qvk_target_flags} ${ARGN} -I${dir} ${qvk_target_dir}/harness.c ${platform_source} ${qvk_firmware_libs}
            -o ${dir}/fw.elf
    DEPENDS tiny_golden_gen ${qvk_target_sources} ${platform_source}
    COMMENT "Firmware image of the decoder's tests for ${name}" VERBATIM)
  add_custom_target(tiny_firmware_${name} ALL DEPENDS ${dir}/fw.elf)
endfunction()

if(QVK_ARM_GCC AND QVK_QEMU_ARM)
  # libgcc after the objects: the Cortex-M0 divides in it.
  set(qvk_arm_link -nostdlib -T ${qvk_target_dir}/cortex_m.ld)
  set(qvk_firmware_libs -lgcc)
  qvk_firmware(cortex_m0 8192 ${QVK_ARM_GCC} ${qvk_target_dir}/platform_arm.c -mcpu=cortex-m0 -mthumb ${qvk_arm_link})
  qvk_firmware(cortex_m3 8192 ${QVK_ARM_GCC} ${qvk_target_dir}/platform_arm.c -mcpu=cortex-m3 -mthumb ${qvk_arm_link})
  set(qvk_qemu_args -nographic -monitor none -serial none -semihosting-config enable=on,target=native -kernel)
  add_test(NAME firmware_cortex_m0_qemu
           COMMAND ${qvk_target_dir}/run.sh ${CMAKE_CURRENT_BINARY_DIR}/cortex_m0/expected.txt 300
                   ${QVK_QEMU_ARM} -M microbit ${qvk_qemu_args} ${CMAKE_CURRENT_BINARY_DIR}/cortex_m0/fw.elf)
  add_test(NAME firmware_cortex_m3_qemu
           COMMAND ${qvk_target_dir}/run.sh ${CMAKE_CURRENT_BINARY_DIR}/cortex_m3/expected.txt 300
                   ${QVK_QEMU_ARM} -M mps2-an385 ${qvk_qemu_args} ${CMAKE_CURRENT_BINARY_DIR}/cortex_m3/fw.elf)
endif()

if(QVK_AVR_GCC AND QVK_SIMAVR)
  set(qvk_firmware_libs)
  # 2 KiB of RAM: a band image of at most 1 KiB unpacks whole, larger ones stream.
  qvk_firmware(atmega328p 1024 ${QVK_AVR_GCC} ${qvk_target_dir}/platform_avr.c -mmcu=atmega328p)
  add_test(NAME firmware_atmega328p_simavr
           COMMAND ${qvk_target_dir}/run.sh ${CMAKE_CURRENT_BINARY_DIR}/atmega328p/expected.txt 300
                   ${QVK_SIMAVR} -m atmega328p -f 16000000 ${CMAKE_CURRENT_BINARY_DIR}/atmega328p/fw.elf)
endif()

# The header alone, strict, with each cross compiler.
find_program(QVK_ARM_NM arm-none-eabi-nm)
find_program(QVK_AVR_NM avr-nm)
if(QVK_ARM_GCC AND QVK_ARM_NM)
  qvk_tiny_freestanding(cortex_m0 ${QVK_ARM_NM} ${QVK_ARM_GCC} -mcpu=cortex-m0 -mthumb)
endif()
if(QVK_AVR_GCC AND QVK_AVR_NM)
  qvk_tiny_freestanding(atmega328p ${QVK_AVR_NM} ${QVK_AVR_GCC} -mmcu=atmega328p)
endif()

# The page's examples compile for the devices too.
if(QVK_ARM_GCC)
  add_test(NAME firmware_doc_examples_cortex_m0
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/compile_examples.sh
                   "${QVK_ARM_GCC} -mcpu=cortex-m0 -mthumb -Os -ffreestanding -I${PROJECT_SOURCE_DIR}/include"
                   ${qvk_doc_host_examples})
endif()
if(QVK_AVR_GCC)
  add_test(NAME firmware_doc_examples_atmega328p
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/compile_examples.sh
                   "${QVK_AVR_GCC} -mmcu=atmega328p -Os -I${PROJECT_SOURCE_DIR}/include" ${qvk_doc_dir}/avr.c)
endif()

# Whichever of them this machine runs.
foreach(test IN ITEMS firmware_cortex_m0_qemu firmware_cortex_m3_qemu firmware_atmega328p_simavr
                      firmware_doc_examples_cortex_m0 firmware_doc_examples_atmega328p)
  if(TEST ${test})
    set_tests_properties(${test} PROPERTIES LABELS firmware)
  endif()
endforeach()
