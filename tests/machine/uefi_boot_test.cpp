// The main road under real firmware.
#include <gmock/gmock.h>

#include "tests/machine/uefi_machine.h"
#include "tests/support/tree.h"
#include "third_party/libfdt.h"

namespace {

using testing::HasSubstr;

// As UEFI numbers them: memory type 2 is loader data, and attribute bit 63 marks the regions that
// runtime services need after boot.
constexpr uint32_t loader_data = 2;
constexpr uint64_t runtime = uint64_t{1} << 63;

struct setting {
    const char* name;
    firmware which;
    uint32_t mebibytes;
    bool hyp;
};

class Firmware : public testing::TestWithParam<setting> {};

// In HYP mode EDK2 hangs on the timer's interrupt, so the tree sends that elsewhere.
command tree_without_timer(const uefi_machine& board, uint32_t mebibytes) {
    const std::string path = board.folder / "board.dtb";
    // QEMU writes the tree to the path and exits. Board and memory size have to be those of the
    // later run, since the tree describes them.
    must_run({"qemu-system-arm", "-M", board.board + ",dumpdtb=" + path, "-cpu", "cortex-a15", "-m",
              std::to_string(mebibytes), "-nic", "none", "-display", "none", "-bios", EDK2_CODE});
    bytes tree = read_file(path);
    const bytes unused = cells({1, 0, 0x104, 1, 1, 0x104, 1, 2, 0x104, 1, 3, 0x104});
    // Replacing in place works only for a value of unchanged length, here 12 cells or 48 bytes.
    EXPECT_EQ(fdt_setprop_inplace(tree.data(), fdt_path_offset(tree.data(), "/timer"), "interrupts",
                                  unused.data(), static_cast<int>(unused.size())),
              0);
    fdt_pack(tree.data());  // QEMU doubles the size, and a source above 2 MiB is refused
    // Packing shrinks the size in the header but not the buffer, so the tail is cut off here.
    write_file(path, tree.substr(0, fdt_totalsize(tree.data())));
    return {"-dtb", path};
}

TEST_P(Firmware, BootsToAKernelThatFindsEverything) {
    const setting& row = GetParam();
    uefi_machine board(row.which, row.mebibytes);
    // Of the four combinations, just EDK2 in HYP mode enters the stub with the MMU off.
    const bool mmu = !(row.hyp && row.which == firmware::edk2);
    if (row.hyp) {
        // Must come before tree_without_timer, which dumps the tree of the board named here.
        board.board = "virt,virtualization=on";
        board.devices = mmu ? command{} : tree_without_timer(board, row.mebibytes);
    }
    board.boot("a=1 b");

    const std::string mode = row.hyp ? "HYP" : "SVC";
    board.expect_kernel(demo_image().kernel, mode + " mode");
    EXPECT_EQ(board.r1(), UINT32_MAX);
    // The kernel belongs 0x8000 above a 2 MiB boundary, wherever the firmware had room.
    EXPECT_EQ(board.kernel_address() % 0x200000, 0x8000);
    EXPECT_THAT(board.console,
                HasSubstr("EFI stub: Entering in " + mode + " mode with MMU " +
                          (mmu ? "en" : "dis") + "abled\nEFI stub: Booting Pelmor Kernel...\n"));

    // The firmware's tree, with our properties.
    EXPECT_EQ(property(board.tree(), "/chosen", "bootargs"), text_value("a=1 b"));
    EXPECT_EQ(property(board.tree(), "/cpus/cpu@0", "compatible"), text_value("arm,cortex-a15"));
    EXPECT_EQ(fdt_num_mem_rsv(board.tree()), 0);
    // The property holds an address, and the system table found there begins with its signature.
    EXPECT_EQ(board.read(chosen_number(board.tree(), "pelmor,uefi-system-table", 8), 8),
              "IBI SYST");
    EXPECT_EQ(chosen_number(board.tree(), "pelmor,uefi-mmap-desc-ver", 4), 1);

    // Only the final map knows of the stub's last allocations, the tree and the map itself.
    EXPECT_EQ(board.memory_type(board.kernel_address() - 0x5000, 32 << 20), loader_data);
    EXPECT_EQ(board.memory_type(board.r2(), 2 << 20), loader_data);
    EXPECT_EQ(board.memory_type(chosen_number(board.tree(), "pelmor,uefi-mmap-start", 8), 40),
              loader_data);

    // Runtime regions get virtual addresses from 512 MiB upwards, in the order of the map. Each
    // starts less than 2 MiB behind the end of the one before and keeps its offset within 64 KiB:
    // a physical start that ends in F000 needs a virtual one that does too.
    uint64_t next_virtual = 0x20000000;
    for (const auto& region : board.memory_map()) {
        if ((region.attribute & runtime) != 0) {
            EXPECT_GE(region.virtual_start, next_virtual);
            EXPECT_LT(region.virtual_start, next_virtual + 0x200000);
            EXPECT_EQ(region.virtual_start % 0x10000, region.start % 0x10000);
            next_virtual = region.virtual_start + region.pages * 0x1000;
        }
    }
    // The firmware took the addresses: its pointer to the runtime services is one of them.
    const uint64_t system_table = chosen_number(board.tree(), "pelmor,uefi-system-table", 8);
    // In a 32-bit system table the pointer to the runtime services is at 0x38. After the loop,
    // next_virtual is the end of the last region and so the upper bound.
    EXPECT_THAT(load(board.read(system_table + 0x38, 4)),
                testing::AllOf(testing::Ge(0x20000000), testing::Lt(next_virtual)));

    const bytes cpu = board.table(guids::cpu_state, 16);
    // Each half holds a CPSR, whose low five bits are the mode, 0x1A for HYP or 0x13 for SVC, and
    // then a control register, whose bit 0 is the MMU's.
    for (const size_t half : {0, 8}) {
        EXPECT_EQ(load(cpu, half) & 0x1F, row.hyp ? 0x1A : 0x13);
        EXPECT_EQ(load(cpu, half + 4) & 1, mmu);
    }
    EXPECT_EQ(board.table(guids::memreserve, 16), bytes(16, '\0'));
}

INSTANTIATE_TEST_SUITE_P(Each, Firmware,
                         testing::Values(setting{"edk2_128M", firmware::edk2, 128, false},
                                         setting{"edk2_2G", firmware::edk2, 2048, false},
                                         setting{"edk2_hyp", firmware::edk2, 512, true},
                                         setting{"u_boot_128M", firmware::u_boot, 128, false},
                                         setting{"u_boot_2G", firmware::u_boot, 2048, false},
                                         setting{"u_boot_hyp_128M", firmware::u_boot, 128, true},
                                         setting{"u_boot_hyp_2G", firmware::u_boot, 2048, true}),
                         [](const auto& row) { return row.param.name; });

TEST(UefiBoot, TheLargestKernelFillsItsReservationAndNoMore) {
    bytes kernel = demo_kernel_of_size(1 << 20);
    // The reservation of 32 MiB less the 0x5000 bytes in front of the kernel is 33554432 - 20480 =
    // 33533952, so this kernel ends exactly where the reservation does. The repeated byte packs to
    // very little.
    kernel.resize(33'533'952, 'k');
    const packed_image image = pack(kernel);
    for (const firmware which : {firmware::edk2, firmware::u_boot}) {
        uefi_machine board(which);
        // With novamap the runtime regions stay at their physical addresses, and quiet silences
        // the stub's greeting. Both are checked below.
        board.boot("efi=novamap quiet", image.file);
        board.expect_kernel(kernel, "SVC mode");
        EXPECT_EQ(board.memory_type(board.kernel_address(), kernel.size()), loader_data);
        EXPECT_THAT(board.console, testing::Not(HasSubstr("Booting Pelmor")));
        for (const auto& region : board.memory_map()) {
            EXPECT_TRUE((region.attribute & runtime) == 0 || region.virtual_start == region.start);
        }
    }
}

}  // namespace
