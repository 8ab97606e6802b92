/*
 * Builds the device tree that the kernel is given, in a buffer of final_fdt_room bytes.
 * build_final_fdt starts from a copied source or an empty tree, drops the memory reservations,
 * fills in /chosen and packs the result. The memory map is not yet final at that point, so its
 * properties get placeholders that update_memory_map_properties overwrites later; it therefore
 * needs a tree that build_final_fdt has finished. Both stages write through node_writer and differ
 * in the setter they put there.
 */
#include "uefi_stub/device_tree.h"

#include <cstring>

#include "runtime/tree_check.h"
#include "third_party/libfdt.h"
#include "uefi_stub/console.h"
#include "uefi_stub/firmware.h"
#include "uefi_stub/kernel_tables.h"

namespace {

// fdt_setprop, which adds or replaces, or fdt_setprop_inplace, which only overwrites.
using property_setter = int (*)(void* tree, int node, const char* name, const void* value,
                                int length);

// A node offset stays valid while properties of that same node are added, because libfdt stores
// them behind the node's start.
struct node_writer {
    void* tree;
    int node;
    property_setter set;
};

// Writes a number as one or two big-endian cells.
bool write_cells(const node_writer& to, const char* name, int cells, uint64_t number) {
    // The high word comes first, so one cell starts at the second element: 2 becomes 00 00 00 02
    // as one cell, and has four zero bytes before it as two. `cells` must be 1 or 2, and one cell
    // drops the upper 32 bits.
    const fdt32_t value[] = {cpu_to_fdt32(static_cast<uint32_t>(number >> 32)),
                             cpu_to_fdt32(static_cast<uint32_t>(number))};
    return to.set(to.tree, to.node, name, &value[2 - cells], cells * int{sizeof(fdt32_t)}) == 0;
}

bool write_memory_map(const node_writer& chosen, const memory_map_properties& map) {
    // Stops at the first failure, so false can leave the earlier properties written.
    return write_cells(chosen, chosen_mmap_start, 2, map.start) &&
           write_cells(chosen, chosen_mmap_size, 1, map.size) &&
           write_cells(chosen, chosen_mmap_desc_size, 1, map.desc_size) &&
           write_cells(chosen, chosen_mmap_desc_ver, 1, map.desc_ver);
}

bool copy_source(void* tree, const void* source, uint32_t source_size) {
    // A source_size of 0 means unknown and turns off both length checks.
    const auto is_cut_before = [=](size_t end) { return source_size != 0 && source_size < end; };
    // The header must be there in full before its total size can be read below.
    if (is_cut_before(sizeof(fdt_header)) || fdt_check_header(source) != 0) {
        log_message(LOG_ERROR "Device Tree header not valid!\n");
        return false;
    }
    const uint32_t total_size = fdt_totalsize(source);
    if (is_cut_before(total_size)) {
        log_message(LOG_ERROR "Truncated device tree! foo!\n");
        return false;
    }
    // fdt_open_into would overrun the buffer if its sum of the blocks' sizes wrapped, and would
    // take the error from a reservation block without an end for a length to copy.
    return total_size <= final_fdt_room && is_safe_to_walk(source) &&
           fdt_num_mem_rsv(source) >= 0 && fdt_open_into(source, tree, final_fdt_room) == 0;
}

bool create_empty_tree(void* tree) {
    if (fdt_create_empty_tree(tree, final_fdt_room) != 0) {
        return false;
    }
    const node_writer root = {tree, fdt_path_offset(tree, "/"), fdt_setprop};
    return write_cells(root, "#address-cells", 1, 2) && write_cells(root, "#size-cells", 1, 2);
}

bool write_chosen(void* tree, const fdt_contents& contents) {
    // Offset 0 is the root. A /chosen that came with the source is kept and extended.
    int node = fdt_subnode_offset(tree, 0, "chosen");
    if (node < 0) {
        node = fdt_add_subnode(tree, 0, "chosen");
    }
    if (node < 0) {
        return false;
    }
    const node_writer chosen = {tree, node, fdt_setprop};

    const char* cmdline = contents.cmdline;
    // The length includes the terminator, so "quiet" takes 6 bytes. A null or empty command line
    // leaves the source's bootargs as they are.
    if (cmdline != nullptr && *cmdline != '\0' &&
        fdt_setprop(tree, node, "bootargs", cmdline, static_cast<int>(strlen(cmdline)) + 1) != 0) {
        return false;
    }
    // The end is exclusive: 0x1000 bytes at 0x8000000 end at 0x8001000.
    if (contents.initrd_size != 0 &&
        !(write_cells(chosen, chosen_initrd_start, 2, contents.initrd_addr) &&
          write_cells(chosen, chosen_initrd_end, 2, contents.initrd_addr + contents.initrd_size))) {
        return false;
    }
    // The placeholders fix the lengths at 8, 4, 4 and 4 bytes. fdt_setprop_inplace refuses any
    // other length, so both stages must use the same cells.
    return write_cells(chosen, chosen_system_table, 2, address_of(system_table)) &&
           write_memory_map(chosen, {UINT64_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX});
}

}  // namespace

const void* fdt_from_config_table(uint32_t* size) {
    const void* tree = find_config_table(EFI_DTB_TABLE_GUID);
    if (tree == nullptr) {
        return nullptr;
    }
    if (fdt_check_header(tree) != 0) {
        log_message(LOG_ERROR "Invalid header detected on UEFI supplied FDT, ignoring ...\n");
        return nullptr;
    }
    *size = fdt_totalsize(tree);
    return tree;
}

bool build_final_fdt(void* tree, const fdt_contents& contents) {
    const bool started = contents.source != nullptr
                             ? copy_source(tree, contents.source, contents.source_size)
                             : create_empty_tree(tree);
    if (!started) {
        return false;
    }

    // The kernel learns from the UEFI memory map what is reserved.
    for (int entry = fdt_num_mem_rsv(tree) - 1; entry >= 0; --entry) {
        // Runs from the last entry down, since a deletion moves the later entries up one place.
        fdt_del_mem_rsv(tree, entry);
    }
    if (!write_chosen(tree, contents)) {
        return false;
    }
    // Packing gives up the spare room, so nothing can be added to the tree afterwards without
    // opening it again.
    fdt_pack(tree);
    return true;
}

bool update_memory_map_properties(void* tree, const memory_map_properties& map) {
    const int node = fdt_path_offset(tree, "/chosen");
    return node >= 0 && write_memory_map({tree, node, fdt_setprop_inplace}, map);
}
