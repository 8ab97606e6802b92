// Prints the instructions of one decoder call, on a bare core with the stream already in memory.
#include <xz.h>

#include "bench/counter.h"
#include "demo_kernel/host.h"
#include "startup/arena.h"
#include "uefi_stub/address.h"

namespace {

// bench.sh puts the stream here.
constexpr uint32_t stream_address = 0x1000000;
constexpr uint32_t output_address = 0x2000000;
constexpr uint32_t arena_address = 0x4000000;

}  // namespace

extern "C" [[noreturn]] void kernel_main() {
    arena_start = arena_address;
    xz_crc32_init();
    xz_dec* decoder = xz_dec_init(XZ_SINGLE, 0);
    xz_buf buffers = {pointer_to<uint8_t>(stream_address), 0, output_address - stream_address,
                      pointer_to<uint8_t>(output_address), 0, arena_address - output_address};

    const uint64_t before = instructions_so_far();
    const xz_ret result = xz_dec_run(decoder, &buffers);
    print("%llu\n", instructions_so_far() - before);
    power_off(result == XZ_STREAM_END);
}
