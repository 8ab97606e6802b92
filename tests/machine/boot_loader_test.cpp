/*
 * Boots packed images in QEMU and checks the state and the bytes with which the demo kernel
 * starts. Except in the last test, the machine is a bare processor: a small guest program and a
 * block of orders are written to RAM, and the guest brings the processor into the wanted state and
 * jumps to the image. The kernel's console report and its bytes in RAM are then compared with what
 * that state calls for. The last test leaves the start to QEMU's own loader and to U-Boot.
 */
#include <gmock/gmock.h>

#include "tests/machine/machine.h"
#include "tests/support/tree.h"

namespace {

// Mode numbers as they stand in the low five bits of the CPSR.
constexpr uint32_t user = 0x10, fiq = 0x11, irq = 0x12, svc = 0x13, abort_mode = 0x17, hyp = 0x1A,
                   undefined = 0x1B, system_mode = 0x1F;

// Loader, page table and tree lie in the top 2 MiB of a 128 MiB machine, out of the way of images
// and kernels. The table is aligned to 16 KiB, as a table of 4096 sections has to be.
constexpr uint32_t loader_address = 0x7F00000;
constexpr uint32_t table_address = 0x7F04000;
constexpr uint32_t tree_address = 0x7E00000;
constexpr uint32_t machine_number = 0x1234;
constexpr uint32_t usual_kernel = 0x8000;
constexpr uint32_t clear_of_it = 0x2000000;

constexpr char svc_masked[] = "SVC mode, IRQ off, FIQ off";
constexpr char in_hyp[] = "HYP mode, IRQ off, FIQ off, aborts off";

// The words that tests/guest/boot_loader.S works from.
struct orders {
    // The fields are copied to RAM as raw words, so their order and size are part of the agreement
    // with the guest.
    uint32_t r0 = 0xDEAD;
    uint32_t r1 = machine_number;
    uint32_t r2 = tree_address;
    uint32_t entry = 0;
    uint32_t cpsr = svc;  // interrupts unmasked
    uint32_t control = 0;
    uint32_t page_table = 0;
};

// A processor with RAM at 0, and nothing else.
struct bare_core : machine {
    explicit bare_core(uint32_t mebibytes = 128) : machine(0, mebibytes) {}

    void start(const std::string& cpu, const orders& how) {
        write(loader_address, read_file(ARM_BUILD_DIR "/tests/guest/boot_loader.bin"));
        // Overwrites the words behind the program's first instruction, so the program has to be
        // written before this.
        write(loader_address + 4, bytes_of(how));
        // The board "none" has no boot code. The loader device sets the first core's program
        // counter instead.
        run("none", {"-cpu", cpu, "-device", "loader,cpu-num=0,addr=" + hex(loader_address)});
    }

    void boot(const packed_image& image, uint32_t base, const std::string& cpu, orders how) {
        write(base, image.file);
        // Callers give the entry as an offset into the image.
        how.entry += base;
        start(cpu, how);
        // An entry in HYP mode stays there; one in another mode ends in SVC mode.
        expect_kernel(image.kernel, how.cpsr == hyp ? in_hyp : svc_masked);
        EXPECT_EQ(r1(), how.r1);
        EXPECT_EQ(r2(), how.r2);
    }
};

class Processor : public testing::TestWithParam<const char*> {};

TEST_P(Processor, BootsInPlaceMovedAndWithCachesDeferred) {
    const std::string cpu = GetParam();
    // On the hardware these bits read as one. Without them, code for the CPUID scheme takes the
    // core for an ARMv7 and executes an ISB.
    const uint32_t control = cpu == "arm11mpcore" ? 0x78 : 0;
    // At 32 MiB the image is clear of the kernel's place, at 0x8000 it lies right on it, and at 0
    // it starts even below the page table, which goes 0x4000 below the kernel.
    for (const uint32_t base : {clear_of_it, usual_kernel, 0U}) {
        bare_core core;
        core.write(tree_address, tree_with_memory(0, 0x8000000));
        core.boot(demo_image(), base, cpu, {.control = control});
        EXPECT_EQ(core.kernel_address(), usual_kernel);
        EXPECT_THAT(core.console, testing::HasSubstr("instruction cache on"));
    }
}

INSTANTIATE_TEST_SUITE_P(Each, Processor,
                         testing::Values("sa1110", "ti925t", "pxa255", "pxa270", "arm926", "arm946",
                                         "arm1026", "arm1136", "arm1176", "arm11mpcore",
                                         "cortex-a7", "cortex-a8", "cortex-a9", "cortex-a15",
                                         "cortex-r5", "max"),
                         [](const auto& row) {
                             // Test names may not contain hyphens, so cortex-a7 becomes cortex_a7.
                             std::string name = row.param;
                             std::ranges::replace(name, '-', '_');
                             return name;
                         });

TEST(BootLoader, MayEnterInAnyModeAtEitherOffset) {
    for (const uint32_t mode : {user, fiq, irq, svc, abort_mode, hyp, undefined, system_mode}) {
        for (const auto& [base, offset] : {std::pair{clear_of_it, 0U}, {usual_kernel, 0x20U}}) {
            bare_core core;
            // With the vectors at 0, address 8 is where an SVC instruction lands.
            core.write(8, le32(0xE1A0F00E));  // a debug agent: returns without leaving SVC mode
            core.boot(demo_image(), base, "cortex-a15", {.entry = offset, .cpsr = mode});
        }
    }
}

TEST(BootLoader, MayPassAnythingAsBootData) {
    // None of these is a usable tree pointer: the last leads to a real tree, but two bytes off a
    // word boundary. That tree puts RAM at 0x1000000, so believing it would move the kernel to
    // 0x1008000.
    for (const uint32_t data : {0U, 0x100U, 0xFFFFFFFFU, tree_address + 2}) {
        bare_core core;
        core.write(tree_address + 2, tree_with_memory(0x1000000, 0x1000000));
        // Control bit 1 enables alignment faults, so a word read at the misaligned address would
        // abort.
        core.boot(demo_image(), clear_of_it, "cortex-a9", {.r2 = data, .control = 2});
        EXPECT_EQ(core.kernel_address(), usual_kernel);
    }
}

TEST(BootLoader, TheTreeCorrectsTheStartOfRam) {
    bare_core core;
    core.write(tree_address, tree_with_memory(0x100000, 0x7000000));
    // RAM starts at 0x100000, which is rounded up to the 2 MiB boundary at 0x200000, and the
    // kernel goes 0x8000 above that. The image is put on the same spot, so it has to make way as
    // well.
    core.boot(demo_image(), 0x208000, "cortex-a7", {.cpsr = hyp});
    EXPECT_EQ(core.kernel_address(), 0x208000);
    EXPECT_TRUE(core.read(0, 0x200000) == bytes(0x200000, junk)) << "wrote below the start of RAM";
}

TEST(BootLoader, ADamagedTreeLeavesTheGuessAndReachesTheKernel) {
    const bytes tree =
        with_property_length(tree_with_memory(0x1000000, 0x1000000), "reg", 0xFFFFFFF4);
    bare_core core;
    core.write(tree_address, tree);
    core.boot(demo_image(), clear_of_it, "cortex-a9", {});
    // Had the tree been believed, this would be 0x1008000.
    EXPECT_EQ(core.kernel_address(), usual_kernel);
    // The kernel still gets the tree, exactly as it was passed in.
    EXPECT_EQ(core.read(tree_address, tree.size()), tree);
}

TEST(BootLoader, AnImageFarFromRamStartMayStraddleASection) {
    bare_core core(512);
    core.write(tree_address, tree_with_memory(0, 0x8000000));
    // The image starts 0x1100 bytes before the section boundary at 0x18100000, about 385 MiB into
    // RAM, while the tree puts the kernel near 0.
    core.boot(demo_image(), 0x180FEF00, "cortex-a8", {});
    EXPECT_EQ(core.kernel_address(), usual_kernel);
}

TEST(BootLoader, CarriesAFullSizedKernel) {
    const packed_image image = pack(demo_kernel_of_size(21'578'428));
    bare_core().boot(image, usual_kernel, "cortex-a15", {.cpsr = hyp});
    bare_core().boot(image, 0, "sa1110", {});
}

// Maps 4 GiB one to one: with four 8-byte entries of 1 GiB for HYP mode, otherwise with 4096
// 4-byte sections of 1 MiB.
bytes flat_page_table(bool for_hyp) {
    bytes table;
    for (uint32_t i = 0; i < (for_hyp ? 4 : 4096); ++i) {
        table += for_hyp ? le64(uint64_t{i} << 30 | 0x441) : le32(i << 20 | 0xC0E);
    }
    return table;
}

TEST(StubEntry, ReachesTheKernelFromEachOfItsStates) {
    constexpr uint32_t kernel = 0x408000;
    for (const uint32_t mode : {svc, hyp}) {
        for (const bool mmu : {false, true}) {
            bare_core core;
            core.write(clear_of_it, demo_image().file);
            core.write(table_address, flat_page_table(mode == hyp));
            // By position, r0 is the kernel's address, r1 the tree and r2 is 0x100. Then come the
            // entry, the mode, the control bits and the page table, where 0 stands for a start
            // with the MMU off.
            core.start("cortex-a15", {kernel, tree_address, 0x100,
                                      clear_of_it + demo_image()["enter_from_uefi_stub"], mode, 0,
                                      mmu ? table_address : 0});

            // On this road SVC mode keeps its interrupts enabled, whereas the plain entry masks
            // them.
            core.expect_kernel(demo_image().kernel,
                               mode == hyp ? in_hyp : "SVC mode, IRQ on, FIQ on");
            EXPECT_EQ(core.kernel_address(), kernel);
            EXPECT_EQ(core.r1(), UINT32_MAX);
            EXPECT_EQ(core.r2(), tree_address);
            // With the MMU off, the code builds a page table 0x4000 below the kernel, and its
            // first word is 0xC12. With the MMU on, the caller's table stays in use and that word
            // must be absent.
            EXPECT_EQ(load(core.read(kernel - 0x4000, 4)) == 0xC12, !mmu) << "our own page table";
        }
    }
}

TEST(RealLoaders, StartTheImageByItsFirstByte) {
    // An empty loader leaves the work to QEMU's own -kernel support. The third row passes the
    // image through U-Boot.
    const struct {
        const char* board;
        command loader;
        const char* mode;
    } rows[] = {
        {"virt", {}, svc_masked},
        {"virt,virtualization=on", {}, in_hyp},
        {"virt", {"-bios", U_BOOT}, svc_masked},
    };
    const packed_image image = pack(demo_kernel_of_size(5 << 20));  // reaches each loader's address
    for (const auto& row : rows) {
        machine board(0x40000000, 256);
        board.run(row.board, row.loader + command{"-cpu", "cortex-a15", "-kernel",
                                                  board.folder.write("image", image.file)});
        board.expect_kernel(image.kernel, row.mode);
        EXPECT_EQ(board.kernel_address(), 0x40008000);
        // r2 has to point to a device tree, recognised by its big-endian magic.
        EXPECT_EQ(board.read(board.r2(), 4), cells({0xD00DFEED}));
        // The image can also start as a UEFI application; here it must have been entered as plain
        // code.
        EXPECT_THAT(board.console, testing::Not(testing::HasSubstr("EFI stub")));
    }
}

}  // namespace
