/*
 * Checks the hypervisor stub by the CP15 operations it leaves in the core's trace and by the
 * registers it changes. HYP mode is simulated by setting in_hyp and seeding cp15 before a routine
 * is called. The later tests enter through HVC or directly at a vector, so they depend on HVBAR
 * and on the slot offsets.
 */
#include <gmock/gmock.h>

#include "tests/traced/traced_core.h"

namespace {

using testing::IsSubsetOf;

TEST(HypStub, DoesNothingInOtherModes) {
    traced_core core;
    EXPECT_THAT(core.call("hyp_stub_setup"), IsSubsetOf({4}));
    EXPECT_EQ(core.operations, trace{});
}

TEST(HypStub, MakesTheHypervisorNeutral) {
    traced_core core;
    core.in_hyp = true;
    // Starting from all ones shows which bits survive: 0x1f means that only the low five do. SCTLR
    // starts with just bit 5 clear and must end with bit 5 set and bits 7, 8, 19 and 20 clear.
    core.cp15["HDCR"] = UINT32_MAX;
    core.cp15["SCTLR"] = ~0x20U;
    core.cp15["MPIDR"] = 0x80000102;
    // Only the top four bits are zero, so the trace would show ICC_HSRE if the stub looked at any
    // other field.
    core.cp15["ID_PFR1"] = 0x0FFFFFFF;
    EXPECT_THAT(core.call("hyp_stub_setup"), IsSubsetOf({4, 7}));
    EXPECT_EQ(core.operations,
              (trace{"HVBAR=" + hex(core.at("hyp_stub_vector_table")), "HCR=0x0", "HCPTR=0x0",
                     "HSTR=0x0", "HSCTLR=0x0", "HDCR=0x1f", "SCTLR=0xffe7fe7f", "VPIDR=0x410fc075",
                     "VMPIDR=0x80000102"}));
}

TEST(HypStub, OpensTheInterruptControllersRegistersIfItMay) {
    for (const bool granted : {true, false}) {
        traced_core core;
        core.in_hyp = true;
        core.cp15["ID_PFR1"] = 0x10000000;
        core.cp15["ICC_HSRE"] = 6;
        if (!granted) {
            // Finds the first ISB after the routine's start, as an offset in the file. The watch
            // there runs after ICC_HSRE was written and before it is read back, so the zero plays
            // a register that ignored the write. ICH_HCR must then stay untouched.
            const size_t isb =
                demo_image().file.find(le32(0xF57FF06F), demo_image()["hyp_stub_setup"]);
            core.watches[core.at("boot_image_header") + static_cast<uint32_t>(isb)] = [&] {
                core.cp15["ICC_HSRE"] = 0;
            };
        }
        core.call("hyp_stub_setup");
        // Skips the nine operations that the test above spells out, from HVBAR to VMPIDR.
        const trace last = {core.operations.begin() + 9, core.operations.end()};
        EXPECT_EQ(last,
                  (trace{"ICC_HSRE=0xf", "ISB"}) + (granted ? trace{"ICH_HCR=0x0"} : trace{}));
    }
}

TEST(HypStub, ServesItsTwoRequestsAndRefusesOthers) {
    traced_core core;
    const uint32_t table = core.cp15["HVBAR"] = core.at("hyp_stub_vector_table");

    core.write(0x1000, le32(0xE1400070));  // HVC
    // 7 is no known request: r0 must come back as the refusal value, with the vector base
    // unchanged and execution resumed right after the HVC.
    core.set(0, 7);
    EXPECT_EQ(core.run(0x1000, 0x1004), 0x1004);
    EXPECT_EQ(core.get(0), 0x0BADCA11);
    EXPECT_EQ(core.cp15["HVBAR"], table);

    core.set(0, 0x2000);
    EXPECT_EQ(core.run(core.at("hyp_restart_at"), 0x2000), 0x2000);
    EXPECT_TRUE(core.in_hyp);

    // The restart leaves the core in HYP mode. Without this reset, the next HVC would enter at
    // offset 0x08 instead of 0x14.
    core.in_hyp = false;
    EXPECT_THAT(core.call("hyp_set_vector_base", {{0, 0x3000}}), IsSubsetOf({0, 1}));
    EXPECT_EQ(core.get(0), 0);
    EXPECT_EQ(core.cp15["HVBAR"], 0x3000);
    EXPECT_FALSE(core.in_hyp);
}

TEST(HypVectors, StopOnEveryExceptionThatIsNotExpected) {
    traced_core core;
    const std::pair<const char*, std::vector<uint32_t>> tables[] = {
        {"hyp_stub_vector_table", {0, 1, 2, 3, 4, 6, 7}},
        {"hyp_handover_vectors", {0, 1, 3, 4, 6, 7}},
    };
    for (const auto& [table, slots] : tables) {
        for (const uint32_t slot : slots) {
            // Vectors are 4 bytes apart, so the omitted slots 2 and 5 lie at 0x08 and 0x14, where
            // the core's HVC enters. Stopping at the vector itself proves that it holds a branch
            // to itself, since address 0 is not where the run ended.
            const uint32_t vector = core.at(table) + 4 * slot;
            EXPECT_EQ(core.run(vector, 0), vector) << table << " " << slot;
        }
    }
}

}  // namespace
