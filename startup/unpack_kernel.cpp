#include "startup/unpack_kernel.h"

#include "startup/arena.h"
#include "startup/halt.h"
#include "startup/xz_glue.h"

uint8_t* kernel_output;
uint32_t machine_number;

void unpack_kernel(uint8_t* output, uintptr_t arena_first, uintptr_t arena_limit,
                   uint32_t machine) {
    kernel_output = output;
    arena_start = arena_first;
    arena_end = arena_limit;
    machine_number = machine;

    emit_text("Uncompressing Pelmor...");
    const auto payload_size = static_cast<size_t>(payload_end - payload_start);
    if (decompress_xz_buffer(payload_start, payload_size, output, halt_with_message) != 0) {
        halt_with_message("decompressor returned an error");
    }
    emit_text(" done, booting the kernel.\n");
}
