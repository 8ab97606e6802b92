// Runs before the GOT is rebased and the zero-initialised data is cleared: no globals here.
#include "startup/ram_start.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "runtime/alignment.h"
#include "runtime/tree_check.h"
#include "third_party/libfdt.h"

namespace {

using cells = std::span<const fdt32_t>;

constexpr uint32_t ram_start_alignment = 0x200000;

bool is_device_tree(const void* data) {
    // With the MMU off, an unaligned load faults.
    return data != nullptr && is_word_aligned(data) &&
           fdt32_to_cpu(*static_cast<const fdt32_t*>(data)) == FDT_MAGIC;
}

// An absent property has no cells and a null data pointer.
cells property_cells(const void* tree, int node, const char* name) {
    int length = 0;
    const auto* value = static_cast<const fdt32_t*>(fdt_getprop(tree, node, name, &length));
    return value == nullptr ? cells{} : cells{value, static_cast<size_t>(length) / sizeof *value};
}

cells memory_ranges(const void* tree, int node) {
    const auto* type = static_cast<const char*>(fdt_getprop(tree, node, "device_type", nullptr));
    if (type == nullptr || strcmp(type, "memory") != 0) {
        return {};
    }
    const cells usable = property_cells(tree, node, "pelmor,usable-memory");
    return usable.data() != nullptr ? usable : property_cells(tree, node, "reg");
}

// Takes a number of `count` cells off the front.
uint64_t take_number(cells& from, uint32_t count) {
    uint64_t number = 0;
    for (const fdt32_t cell : from.first(count)) {
        number = number << 32 | fdt32_to_cpu(cell);
    }
    from = from.subspan(count);
    return number;
}

bool is_readable_count(uint32_t count) {
    return count == 1 || count == 2;
}

}  // namespace

uint32_t read_root_cells(const void* tree, const char* name) {
    const int root = fdt_path_offset(tree, "/");
    if (root < 0) {
        return 1;
    }
    const cells value = property_cells(tree, root, name);
    return value.empty() ? 1 : fdt32_to_cpu(value.front());
}

uint32_t validate_ram_start(uint32_t guess, const void* tree) {
    if (!is_device_tree(tree) || !is_safe_to_walk(tree)) {
        return guess;
    }
    const uint32_t address_cells = read_root_cells(tree, "#address-cells");
    const uint32_t size_cells = read_root_cells(tree, "#size-cells");
    if (!is_readable_count(address_cells) || !is_readable_count(size_cells)) {
        return guess;
    }

    uint32_t lowest = UINT32_MAX;
    for (int node = fdt_next_node(tree, -1, nullptr); node >= 0;
         node = fdt_next_node(tree, node, nullptr)) {
        cells ranges = memory_ranges(tree, node);
        while (ranges.size() >= address_cells + size_cells) {
            const uint64_t address = take_number(ranges, address_cells);
            const uint64_t size = take_number(ranges, size_cells);
            if (size == 0 || address > UINT32_MAX) {
                continue;
            }
            const auto base = static_cast<uint32_t>(address);
            if (base <= guess && guess - base < size) {
                return guess;
            }
            lowest = std::min(lowest, base);
        }
    }

    // Rounding wraps both when no memory was found and when it begins in the last 2 MiB.
    const uint32_t ram_start = round_up(lowest, ram_start_alignment);
    return ram_start < lowest ? guess : ram_start;
}
