# How everything that runs on ARM is compiled.
enable_language(ASM)

# ARMv4 runs on every supported core. With the MMU off an unaligned access faults.
set(target_options -march=armv4 -marm -mfloat-abi=soft -mno-unaligned-access -fno-short-enums)
add_link_options(${target_options})
add_compile_options(${target_options}
    "-ffile-prefix-map=${PROJECT_BINARY_DIR}=." "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
    "$<$<COMPILE_LANGUAGE:ASM>:-Wa,--fatal-warnings>"
    "$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti;-fno-threadsafe-statics>"
    "$<$<COMPILE_LANGUAGE:C,CXX>:-Os;-ffreestanding;-fpie>"
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffunction-sections;-fdata-sections>"
    "$<$<COMPILE_LANGUAGE:C,CXX>:-include${PROJECT_SOURCE_DIR}/runtime/hidden.h>")

# Spelt out in the compile commands, so that clang-tidy finds the cross compiler's headers.
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})

# The boot program is these libraries, the linker script and the target's options; packing links it
# around a kernel.
set(PROGRAM_DIR "${PROJECT_BINARY_DIR}/program")
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY "${PROGRAM_DIR}")
file(GENERATE OUTPUT "${PROGRAM_DIR}/target_options" CONTENT "$<JOIN:${target_options}, >\n")

# For code that runs once. link.sh compiles all such libraries as one. The passes that are turned
# off make this code larger, -Os notwithstanding.
function(optimise_for_size_at_link target)
    set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
    set(passes caller-saves early-inlining expensive-optimizations jump-tables
        move-loop-invariants partial-inlining tree-dominator-opts tree-forwprop tree-loop-im)
    list(TRANSFORM passes PREPEND -fno-)
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:C,CXX>:-fbuiltin;${passes}>")
endfunction()

# A small program of its own, as <name>.bin: linked at 0, and begun at its first byte.
function(add_flat_program name)
    set(script "${PROJECT_SOURCE_DIR}/cmake/flat_program.ld")
    add_executable(${name} ${ARGN})
    set_target_properties(${name} PROPERTIES SUFFIX .elf LINK_DEPENDS "${script}")
    target_link_options(${name} PRIVATE -nostdlib -T "${script}"
        LINKER:--gc-sections,--fix-v4bx,--no-warn-rwx-segments,--fatal-warnings)
    add_custom_command(TARGET ${name} POST_BUILD BYPRODUCTS ${name}.bin
        COMMAND ${CMAKE_OBJCOPY} -O binary ${name}.elf ${name}.bin VERBATIM)
endfunction()
