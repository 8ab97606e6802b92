// Whole boots, for what QEMU cannot show: what is cleaned, and in which order things happen.
#include <gmock/gmock.h>

#include <utility>

#include "tests/support/tree.h"
#include "tests/traced/traced_core.h"

namespace {

// Boots the demo image on a traced core and checks both the state at the jump to the kernel and
// the operations recorded on the way. boot() enters at the image header and runs in two legs, up
// to restart_point and from there to the kernel, while the stub test enters at
// enter_from_uefi_stub. Both end in expect_hand_over(). Afterwards the tests search
// core.operations for what was cleaned and when, and work out from the stack pointer where the
// image ended up.
constexpr uint32_t ram = 0x40000000;
constexpr uint32_t kernel = ram + 0x8000;
constexpr uint32_t tree = ram + 0x7000000;
constexpr uint32_t line = 64;

uint32_t kernel_size() {
    return static_cast<uint32_t>(demo_image().kernel.size());
}

// Runs from start until address is reached, then checks what ARM Linux expects on entry: 0 in r0,
// the machine number in r1, the device tree in r2, and the MMU and data cache off, which are SCTLR
// bits 0 and 2.
void expect_hand_over(traced_core& core, uint32_t start, uint32_t address, uint32_t machine) {
    ASSERT_EQ(hex(core.run(start, address)), hex(address));
    EXPECT_TRUE(core.read(address, kernel_size()) == demo_image().kernel);
    EXPECT_EQ(core.get(0), 0);
    EXPECT_EQ(core.get(1), machine);
    EXPECT_EQ(core.get(2), tree);
    EXPECT_EQ(core.cp15["SCTLR"] & 5, 0) << "the MMU or the data cache is still on";
}

// From the boot loader's jump to the kernel.
void boot(traced_core& core, uint32_t address = kernel) {
    core.set(1, 1234);
    core.set(2, tree);
    const uint32_t base = core.at("boot_image_header");
    // The kernel may take the image's place, so its address is no sign of the end until later.
    ASSERT_EQ(core.run(base, core.at("restart_point")), core.at("restart_point"));
    expect_hand_over(core, core.at("restart_point"), address, 1234);
}

ptrdiff_t position_of(const traced_core& core, const std::string& prefix) {
    const auto found = std::ranges::find_if(
        core.operations, [&](const std::string& one) { return one.starts_with(prefix); });
    return found == core.operations.end() ? -1 : found - core.operations.begin();
}

// Wants each 64-byte line that the range touches, in any order: 0x1010 to 0x1041 needs 0x1000 and
// 0x1040.
bool was_cleaned(const traced_core& core, uint32_t start, uint32_t end) {
    const std::set<std::string> all(core.operations.begin(), core.operations.end());
    for (uint32_t address = start & ~(line - 1); address < end; address += line) {
        if (!all.contains("clean-line=" + hex(address))) {
            return false;
        }
    }
    return true;
}

// Where the image ran in the end, as its stack shows.
uint32_t final_base(const traced_core& core) {
    return core.get(sp) - demo_image()["stack_top"];
}

TEST(Boot, ReachesTheKernelOnCoresThatNoEmulatorHas) {
    for (const uint32_t midr : {0x41007100, 0x41807202, 0x41807400, 0x66015261, 0x56158400}) {
        SCOPED_TRACE(hex(midr));
        traced_core core(midr, kernel);
        // A core without a cache type register returns its main ID when CTR is read.
        core.cp15["CTR"] = midr;
        boot(core);
    }
}

TEST(Boot, RebasesTheGotAndClearsItsData) {
    const packed_image& image = demo_image();
    for (const uint32_t base : {0x42000004U, 0U}) {
        traced_core core(cortex_a7, base);
        core.write(tree, tree_with_memory(ram, 0x8000000));
        bytes got;
        bytes bss;
        // Takes the GOT and the BSS on entry to unpack_kernel, before unpacking can write to them.
        // r1 and r2 must bound the 64 KiB arena above the stack.
        core.watches[core.at("unpack_kernel")] = [&] {
            got = core.read(core.at("got_start"), 40);
            bss = core.read(core.at("bss_start"), image["bss_end"] - image["bss_start"]);
            EXPECT_EQ(core.get(1), core.at("stack_top"));
            EXPECT_EQ(core.get(2), core.at("stack_top") + 0x10000);
        };
        boot(core);

        EXPECT_EQ(bss, bytes(1048, '\0'));
        std::set<uint32_t> expected;
        std::set<uint32_t> found;
        for (const char* name : {"payload_start", "payload_end", "arena_start", "arena_end",
                                 "arena_next", "arena_live_blocks", "crc32_table",
                                 "halt_with_message", "kernel_output", "machine_number"}) {
            // expected.size() counts the names done so far, so the third name reads the word at
            // byte 8. Comparing sets leaves the order of the entries to the linker.
            found.insert(load(got, 4 * expected.size()));
            expected.insert(core.at(name));
        }
        EXPECT_EQ(found, expected);
    }
}

TEST(Boot, MovesAndDefersOnlyWhenItMust) {
    const packed_image& image = demo_image();
    const uint32_t high_kernel = ram + 0x808000;  // the tree puts RAM 8 MiB up
    // Here the arena's end, stack_top + 0x10000, would meet the page table, which starts 0x4000
    // below the kernel. One word higher the image must move.
    const uint32_t just_clear = high_kernel - image["stack_top"] - 0x14000;
    const uint32_t at_the_bound = high_kernel - image["bss_end"] - 0x104000 + 8;
    // The lowest word-aligned base that puts fixup_and_unpack at or past the kernel's end, where
    // no move is needed.
    const uint32_t just_above = (high_kernel + kernel_size() - image["fixup_and_unpack"] + 3) & ~3U;
    const struct {
        uint32_t base;
        bool moves, defers;
    } rows[] = {
        {at_the_bound, false, false},       {at_the_bound + 4, false, true},
        {just_clear - 4, false, true},      {just_clear + 4, true, true},
        {high_kernel - 0x2000, true, true}, {high_kernel, true, false},
        {just_above - 4, true, false},      {just_above, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(hex(row.base));
        traced_core core(cortex_a7, row.base);
        core.write(tree, tree_with_memory(ram + 0x800000, 0x1000000));
        bool was_on_at_restart = false;
        core.watches[core.at("restart_point")] = [&, first = true]() mutable {
            // exchange() yields true on the first arrival only, so later passes through
            // restart_point do not count.
            was_on_at_restart |= std::exchange(first, false) && (core.cp15["SCTLR"] & 5) != 0;
        };
        boot(core, high_kernel);

        EXPECT_EQ(final_base(core) != row.base, row.moves);
        // A move by a multiple of 32 keeps each instruction's place within its 32-byte block.
        EXPECT_EQ(final_base(core) % 32, row.base % 32);
        EXPECT_EQ(was_on_at_restart, !row.defers);
        EXPECT_TRUE(was_cleaned(core, high_kernel, high_kernel + kernel_size()));
        // With the caches on, the copied code may still sit in the data cache, so it must be
        // cleaned before it can be fetched and run.
        if (row.moves && !row.defers) {
            EXPECT_TRUE(was_cleaned(core, final_base(core) + image["restart_point"],
                                    final_base(core) + image["image_end"]));
        }
        EXPECT_LT(position_of(core, "TTBR0"), position_of(core, "clean-line"));
    }
}

// The copy lands closest to the running code when the kernel only just reaches it.
TEST(Boot, SurvivesTheShortestMovesInHypMode) {
    // The highest multiple of 32 at which fixup_and_unpack still lies below the kernel's end. All
    // nine bases up to it must force a move.
    const uint32_t limit = (kernel + kernel_size() - demo_image()["fixup_and_unpack"] - 1) & ~31U;
    for (uint32_t base = limit - 0x100; base <= limit; base += 32) {
        SCOPED_TRACE(hex(base));
        traced_core core(cortex_a7, base);
        core.in_hyp = true;
        boot(core);
        EXPECT_TRUE(core.in_hyp);
        EXPECT_NE(final_base(core), base);
        EXPECT_EQ(core.cp15["HVBAR"], final_base(core) + demo_image()["hyp_handover_vectors"]);
    }
}

TEST(StubEntry, CleansWhatTheCachesMayHoldInEachState) {
    constexpr uint32_t tree_size = 1000;
    for (const bool hyp : {false, true}) {
        for (const bool mmu : {false, true}) {
            SCOPED_TRACE(testing::Message() << "HYP " << hyp << ", MMU " << mmu);
            traced_core core;
            core.in_hyp = hyp;
            core.cp15[hyp ? "HSCTLR" : "SCTLR"] = 0x40001000 | (mmu ? 5 : 0);
            core.set(0, kernel);
            core.set(1, tree);
            core.set(2, tree_size);
            expect_hand_over(core, core.at("enter_from_uefi_stub"), kernel, UINT32_MAX);

            EXPECT_EQ(core.in_hyp, hyp);
            EXPECT_TRUE(was_cleaned(core, core.at("run_cpu_cache_op"), core.at("handover_end")));
            EXPECT_TRUE(was_cleaned(core, kernel, kernel + kernel_size()));
            // Only an MMU that was on at entry can have left the tree in the data cache, and only
            // one that was off calls for a page table of the image's own.
            EXPECT_EQ(was_cleaned(core, tree, tree + tree_size), mmu);
            EXPECT_EQ(position_of(core, "TTBR0=0x40004000") >= 0, !mmu);
            if (hyp) {
                // Bit 5 permits the CP15 barrier instructions, so it is set first and an ISB
                // follows: 0x40001005 becomes 0x40001025. By the end bits 0, 2 and 30 are cleared,
                // which leaves 0x1020.
                EXPECT_EQ(core.operations[0], mmu ? "HSCTLR=0x40001025" : "HSCTLR=0x40001020");
                EXPECT_EQ(core.operations[1], "ISB");
                EXPECT_EQ(core.cp15["HSCTLR"], mmu ? 0x1020 : 0);
            }
        }
    }
}

}  // namespace
