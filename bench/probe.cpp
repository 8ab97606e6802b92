// The first bytes of the benchmark's kernel: prints how many instructions it took to get here.
#include "bench/counter.h"
#include "demo_kernel/host.h"

extern "C" [[noreturn]] void kernel_main() {
    print("%llu\n", instructions_so_far());
    power_off(true);
}
