/*
 * Calls the image's cache routines one by one on a traced core and compares the recorded
 * operations with traces written out for each processor family. The processor's ID selects a row
 * of the image's table and thereby the family. r4 carries the kernel address, from which the page
 * table's place follows, and in bit 0 the mark that the caches were never on. Records pile up from
 * call to call, so they are cleared before the next routine is judged. Further tests cover the
 * page table's contents and the edges of ranges.
 */
#include <gmock/gmock.h>

#include "tests/traced/traced_core.h"

namespace {

using testing::IsSubsetOf;

constexpr uint32_t kernel = 0x40008000;
constexpr uint32_t page_table = 0x40004000;
constexpr uint32_t never_on = 1;

constexpr uint32_t strongarm = 0x4401A119;
constexpr uint32_t arm926 = 0x41069265;

// What a family does for a range of one line, when SCTLR is all zeros before "on" and all ones
// before "off".
struct family {
    // A trace left out of an initializer is empty, which demands that the routine records no
    // operation at all.
    trace on, off, clean, clean_if_never_on;
};

const trace mmu_v4_on = {"DSB",          "TLBIALL", "TTBR0=0x40004000", "DACR=0xffffffff",
                         "SCTLR=0x503d", "TLBIALL"};
// Starting from all ones, 0xfffffff2 means that bits 0, 2 and 3 were cleared: the MMU, the data
// cache and the write buffer.
const trace mmu_v4_off = {"SCTLR=0xfffffff2", "inv-both", "TLBIALL"};

trace clean_by_index() {
    trace operations;
    for (int segment = 7; segment >= 0; --segment) {
        for (int entry = 63; entry >= 0; --entry) {
            // The entry fills the top six bits and the segment starts at bit 5. The first of the
            // 512 values is 0xfc0000e0, for entry 63 of segment 7, and the last is 0x0.
            operations.push_back("clean-index=" + hex(entry * 0x4000000U | segment * 0x20));
        }
    }
    return operations + trace{"inv-I", "DSB"};
}

const family none = {};
const family arm720 = {mmu_v4_on, mmu_v4_off};
const family mmu_v4 = {mmu_v4_on, mmu_v4_off, {"inv-I", "inv-D", "DSB"}};
const family mmu_v5tej = {mmu_v4_on, mmu_v4_off, {"test-clean", "inv-I", "DSB"}};
// On a core with an MPU, the registers traced as TTBR0 and DACR hold a cacheable and a bufferable
// bit for each region, so 0x80 means region 7. The access register has two bits for each, so full
// access to region 7 is 3 << 14 = 0xc000.
const family mpu_v3 = {
    {"D-region7=0x3f", "TTBR0=0x80", "DACR=0x80", "D-access=0xc000", "inv-v3", "SCTLR=0xd",
     "inv-v3"},
    {"SCTLR=0xfffffff2", "inv-v3"},
    {"inv-v3"},
};
const family mpu_v4 = {
    {"D-region7=0x3f", "I-region7=0x3f", "TTBR0=0x80", "TTBR1=0x80", "DACR=0x80", "I-access=0xc000",
     "D-access=0xc000", "DSB", "inv-I", "inv-D", "SCTLR=0x102d", "inv-I", "inv-D"},
    {"SCTLR=0xfffffff2", "DSB", "inv-D", "inv-I"},
    clean_by_index(),
};
const family fa526 = {
    {"inv-both", "DSB", "TLBIALL", "TTBR0=0x40004000", "DACR=0xffffffff", "SCTLR=0x100d",
     "TLBIALL"},
    mmu_v4_off,
    {"clean-D", "inv-I", "DSB"},
};
const family mmu_v6 = {
    {"SCTLR=0x400000", "DSB", "TLBIALL", "TTBR0=0x40004000", "DACR=0xffffffff", "SCTLR=0x40503d",
     "TLBIALL"},
    mmu_v4_off,
    {"clean-D", "inv-I", "clean-unified", "DSB"},
    {"inv-I", "DSB"},
};
const trace v7_closing = {"DSB", "inv-I", "DSB", "CP15ISB"};
// SCTLR bit 5 and an ISB come first because the CP15 barriers further on depend on that bit. DACR
// ends in binary 01, which makes domain 0 a client, whose permissions are checked.
const family mmu_v7 = {
    {"SCTLR=0x20", "ISB", "DSB", "TLBIALL", "TTBR0=0x40004000", "DACR=0xfffffffd", "TTBCR=0x0",
     "CP15ISB", "SCTLR=0x40503d", "CP15ISB"},
    {"SCTLR=0xfffffffa", "TLBIALL", "BPIALL", "DSB", "CP15ISB"},
    trace{"clean-line=0x1000"} + v7_closing,
    v7_closing,
};

trace clean(traced_core& core, uint32_t start, uint32_t end, uint32_t flag = 0) {
    core.operations.clear();
    core.loads.clear();
    EXPECT_THAT(core.call("clean_caches_range", {{0, start}, {1, end}, {4, kernel | flag}}),
                IsSubsetOf({0, 1, 2, 3, 9, 10, 11, 12}));
    return core.operations;
}

TEST(ProcessorTable, HoldsItsRowsInOrder) {
    // Each row is an ID and a mask, and the first row with (midr & mask) == ID wins, so the order
    // matters: 0x510F7000 meets the row for 0x7000 before the wider one for 0xF0000. The last row
    // matches everything.
    const uint32_t rows[][2] = {
        {0x41000000, 0xFF00F000}, {0x41007000, 0xFFF8FE00}, {0x41807200, 0xFFFFFF00},
        {0x41007400, 0xFF00FF00}, {0x41009400, 0xFF00FF00}, {0x41069260, 0xFF0FFFF0},
        {0x00007000, 0x0000F000}, {0x4401A100, 0xFFFFFFE0}, {0x6901B110, 0xFFFFFFF0},
        {0x56056900, 0xFFFFFF00}, {0x56158000, 0xFFFFF000}, {0x56050000, 0xFF0F0000},
        {0x66015261, 0xFF01FFF1}, {0x00020000, 0x000F0000}, {0x00050000, 0x000F0000},
        {0x00060000, 0x000F0000}, {0x0007B000, 0x000FF000}, {0x000F0000, 0x000F0000},
        {0x00000000, 0x00000000},
    };
    // The link address serves as an offset into the file. Rows lie 20 bytes apart, of which the
    // first 8, ID and mask, are compared.
    uint32_t offset = demo_image()["cpu_cache_ops"];
    for (const auto& row : rows) {
        EXPECT_EQ(demo_image().file.substr(offset, sizeof row), bytes_of(row)) << hex(row[0]);
        offset += 20;
    }
}

// Among the last three, 0x66015260 lacks bit 0, which the mask for 0x66015261 includes, so it
// falls through to the final row.
TEST(ProcessorTable, GivesEachProcessorItsOperations) {
    // One processor for each row, in the table's order, then some that fall to an unexpected row.
    const std::pair<uint32_t, const family&> processors[] = {
        {0x41560610, none},      {0x41007100, none},      {0x41807202, arm720},
        {0x41807400, mpu_v3},    {0x41029400, mpu_v4},    {arm926, mmu_v5tej},
        {0x54027000, none},      {strongarm, mmu_v4},     {0x6901B119, mmu_v4},
        {0x56056930, mmu_v4},    {0x56158400, mmu_v5tej}, {0x56050000, mmu_v5tej},
        {0x66015261, fa526},     {0x41129200, mmu_v4},    {0x69052D06, mmu_v4},
        {0x4106A262, mmu_v5tej}, {0x4107B362, mmu_v6},    {cortex_a7, mmu_v7},
        {0x41041000, none},      {0x66015260, none},      {0x510F7000, none},
        {0x410F0000, none},
    };
    for (const auto& [midr, expected] : processors) {
        SCOPED_TRACE(hex(midr));
        traced_core core(midr);
        EXPECT_THAT(core.call("turn_caches_on", {{4, kernel}}),
                    IsSubsetOf({0, 1, 2, 3, 6, 9, 10, 11, 12, lr}));
        EXPECT_EQ(core.operations, expected.on);
        if (core.cp15["TTBR0"] == page_table) {
            // The pair holds a reference, so comparing addresses tells the family. A v7 core reads
            // bit 4 of a section entry as execute-never, and it must be clear where code is to
            // run.
            EXPECT_EQ(load(core.read(page_table + 4 * 0x400, 4)),
                      &expected == &mmu_v7 ? 0x40000C0E : 0x40000C1E);
        } else {
            EXPECT_THAT(core.stores, testing::IsEmpty());
        }

        EXPECT_EQ(clean(core, 0x1000, 0x1020), expected.clean);
        EXPECT_EQ(clean(core, 0x1000, 0x1020, never_on), expected.clean_if_never_on);

        core.operations.clear();
        core.cp15["SCTLR"] = UINT32_MAX;
        EXPECT_THAT(core.call("turn_caches_off"), IsSubsetOf({0, 1, 2, 3, 9, 12}));
        EXPECT_EQ(core.operations, expected.off);
    }
}

TEST(CachesOn, ClearsOnlyTheBitsThatItMust) {
    traced_core v6(0x4107B362);
    v6.cp15["SCTLR"] = UINT32_MAX;
    v6.call("turn_caches_on", {{4, kernel}});
    EXPECT_EQ(v6.cp15["SCTLR"], 0xFFFFFFFD);

    traced_core v7;
    v7.cp15["SCTLR"] = v7.cp15["TTBCR"] = UINT32_MAX;
    v7.call("turn_caches_on", {{4, kernel}});
    // From all ones, TTBCR loses bits 0 to 2, 4 and 31, which would change how or whether TTBR0 is
    // used, and SCTLR loses bits 1 and 28.
    EXPECT_EQ(v7.operations, (trace{"DSB", "TLBIALL", "TTBR0=0x40004000", "DACR=0xfffffffd",
                                    "TTBCR=0x7fffffe8", "CP15ISB", "SCTLR=0xeffffffd", "CP15ISB"}));
}

TEST(CachesOn, LeavesTranslationAloneOnAV7CoreWithoutAnMmu) {
    traced_core core;
    // The low four bits are 0, which is how a core says that it has no translation tables. SCTLR
    // then gets 0x40503c, the usual 0x40503d without the MMU bit.
    core.cp15["ID_MMFR0"] = 0x210030;
    core.cp15["SCTLR"] = 0x20;
    core.call("turn_caches_on", {{4, kernel}});
    EXPECT_EQ(core.operations, (trace{"DSB", "CP15ISB", "SCTLR=0x40503c", "CP15ISB"}));
    EXPECT_THAT(core.stores, testing::IsEmpty());
}

TEST(CachesOn, SwitchesTheMmuInsideOneAlignedBlock) {
    const bytes block =
        le32(0xEE010F10) + le32(0xEE110F10) + le32(0xE04EF020);  // write, read, return
    // If the block is absent, npos fails the next check. The three instructions take 12 bytes, so
    // starting at a multiple of 32 keeps them inside one block.
    const size_t found = demo_image().file.find(block, demo_image()["switch_mmu_on"]);
    EXPECT_LT(found, demo_image()["run_cpu_cache_op"]);
    EXPECT_EQ(found % 32, 0);
}

TEST(PageTable, MapsTheWindowAndTheCode) {
    // A section is 1 MiB, so the top 12 bits of an address are its index: 0x42000000 is in 0x420.
    // The table lies 0x4000 below the kernel, rounded down to 16 KiB: 0x4004A000 gives 0x40046000
    // and then 0x40044000. The cached window has 256 sections, or fewer where the address space
    // ends.
    const struct {
        const char* what;
        uint32_t kernel, base, table;
        uint32_t first_cached, last_cached, code;  // sections
    } rows[] = {
        {"the usual case", 0x40008000, 0x42000000, 0x40004000, 0x400, 0x4FF, 0x420},
        {"a window across 2 GiB", 0x78008000, 0x7A000000, 0x78004000, 0x780, 0x87F, 0x7A0},
        {"an unaligned table", 0x4004A000, 0x42000000, 0x40044000, 0x401, 0x500, 0x420},
        {"code outside, across a boundary", 0x8000, 0x600FEF00, 0x4000, 0, 0xFF, 0x600},
        {"a window cut off at 4 GiB", 0xF8008000, 0x10000000, 0xF8004000, 0xF80, 0xFFF, 0x100},
        {"code in the last section", 0x40008000, 0xFFF00000, 0x40004000, 0x400, 0x4FF, 0xFFF},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        traced_core core(cortex_a7, row.base);
        core.call("turn_caches_on", {{4, row.kernel}});
        EXPECT_EQ(core.cp15["TTBR0"], row.table);
        EXPECT_EQ(std::ranges::min(core.stores), row.table);
        EXPECT_EQ(std::ranges::max(core.stores), row.table + 0x3FFC);

        const bytes table = core.read(row.table, 0x4000);
        for (uint32_t i = 0; i < 4096; ++i) {
            // Unsigned wrap makes i - row.code < 2 true just for the code's section and the next
            // one, as a smaller i gives a huge difference.
            const bool cached = (i >= row.first_cached && i <= row.last_cached) || i - row.code < 2;
            ASSERT_EQ(hex(load(table, size_t{4} * i)), hex(i << 20 | (cached ? 0xC0E : 0xC12)));
        }
    }
}

TEST(Clean, V7TakesExactlyTheLinesOfTheRange) {
    // The start is rounded down and the end is exclusive: 0x101F to 0x1041 in lines of 32 takes
    // 0x1000, 0x1020 and 0x1040. An empty range in the middle of a line still takes that line, an
    // empty aligned one takes none, and an end of 0 stands for the top of the address space.
    const struct {
        uint32_t line, start, end, first, count;
    } rows[] = {
        {64, 0x7FFFFF00, 0x80000100, 0x7FFFFF00, 8},
        {32, 0x101F, 0x1041, 0x1000, 3},
        {64, 0x1010, 0x1010, 0x1000, 1},
        {64, 0x1000, 0x1000, 0, 0},
        {64, 0xFFFFFF80, 0, 0xFFFFFF80, 2},
    };
    for (const auto& row : rows) {
        traced_core core;
        // Bits 16 to 19 give the smallest data line as 4 << n bytes: 4 makes 64 and 3 makes 32.
        core.cp15["CTR"] = row.line == 64 ? 0x84448003 : 0x83338003;
        trace expected = {"SCTLR=0x20", "ISB"};
        for (uint32_t i = 0; i < row.count; ++i) {
            expected.push_back("clean-line=" + hex(row.first + i * row.line));
        }
        EXPECT_EQ(clean(core, row.start, row.end), expected + v7_closing);
    }
}

TEST(Clean, V7TakesTheWholeCacheWhereThatIsOneOperation) {
    traced_core core;
    core.cp15["SCTLR"] = 0x20;
    core.cp15["ID_MMFR1"] = 0x10030302;
    // The 32 KiB range gives a single clean-D and no clean-line.
    EXPECT_EQ(clean(core, 0x1000, 0x9000), trace{"clean-D"} + v7_closing);
}

TEST(Clean, V5TejRepeatsUntilTheCacheIsClean) {
    traced_core core(arm926);
    core.dirty_lines = 2;
    // Two passes meet the dirty lines, and a third finds none and ends the loop.
    EXPECT_EQ(clean(core, 0, 0), (trace{"test-clean", "test-clean", "test-clean", "inv-I", "DSB"}));
}

TEST(Clean, V4ReadsTwiceTheCacheALineAtATime) {
    // The cache holds 512 << (bits 18 to 20) bytes, half as much again if bit 14 is set, in lines
    // of 8 << (bits 12 and 13). The second row has 4 KiB plus half, so 6 KiB, and twice that in
    // steps of 32 makes 384 reads.
    const struct {
        uint32_t ctr, reads, step;
    } rows[] = {
        {strongarm, 2048, 32},  // no cache type register
        {3 << 18 | 1 << 14 | 2 << 12, 384, 32},
        {6 << 18 | 1 << 12, 4096, 16},
    };
    for (const auto& row : rows) {
        traced_core core(strongarm);
        core.cp15["CTR"] = row.ctr;
        clean(core, 0, 0);
        // strongarm matches the eighth row, hence 8 * 2 loads before the sweep begins.
        const size_t table_reads = 16;  // two for each row up to this processor's
        ASSERT_EQ(core.loads.size(), table_reads + row.reads);
        const uint32_t first = core.loads[table_reads];
        EXPECT_EQ(first % 64, 0);
        EXPECT_EQ(core.loads.back(), first + (row.reads - 1) * row.step);
    }
}

}  // namespace
