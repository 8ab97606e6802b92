/*
 * Runs install_random_seed and read_random_bytes against simulated firmware and checks the seed
 * table that results. The fake generator's bytes are recognisable, 'R' at first and 'D' from the
 * default algorithm, so a result shows which request supplied it. The fake also records what pool
 * blocks hold when they are freed, which proves that seeds were wiped first.
 */
#include "uefi_stub/random_seed.h"

#include "tests/host/fake_firmware.h"

namespace {

using freed_blocks = std::vector<bytes>;

TEST(RandomSeed, TakesOverAndWipesAnEarlierSeedOfUpTo512Bytes) {
    for (const uint32_t size : {0, 1, 512, 513}) {
        fake_firmware firmware;
        firmware.add_rng();
        firmware.add_table(guids::random_seed, le32(size) + noise(size));
        ASSERT_EQ(install_random_seed(), EFI_SUCCESS);

        // A size of 513 counts as no earlier seed, so the new table holds just the 32 fresh bytes.
        // At 512 it holds 32 + 512 = 544.
        const uint32_t kept = size <= 512 ? size : 0;
        const void* table = firmware.table(guids::random_seed);
        EXPECT_EQ(firmware.pool_contents(table), le32(32 + kept) + bytes(32, 'R') + noise(kept));
        EXPECT_EQ(firmware.pool.at(table).type, 9);
        // The size word survives the wipe. A table of size 0 or 513 is not freed.
        EXPECT_EQ(firmware.freed,
                  kept == 0 ? freed_blocks{} : freed_blocks{le32(size) + bytes(size, '\0')});
    }
}

TEST(RandomSeed, FallsBackOnTheDefaultAlgorithm) {
    fake_firmware firmware;
    firmware.add_rng(false);
    ASSERT_EQ(install_random_seed(), EFI_SUCCESS);
    EXPECT_EQ(firmware.pool_contents(firmware.table(guids::random_seed)),
              le32(32) + bytes(32, 'D'));
}

TEST(RandomSeed, AFailureWipesTheNewSeedAndLeavesTheEarlierOne) {
    for (const char* service : {"GetRNG", "InstallConfigurationTable"}) {
        fake_firmware firmware;
        firmware.add_rng();
        const bytes earlier = le32(8) + noise(8);
        firmware.add_table(guids::random_seed, earlier);
        firmware.fail(service);
        EXPECT_EQ(install_random_seed(), device_error);
        // A device error is final: it brings no second request for the default algorithm.
        EXPECT_EQ(firmware.count("GetRNG"), 1);
        // The new block had 4 bytes of size, 32 fresh and 8 earlier ones, 44 in all, and even its
        // size is wiped.
        EXPECT_EQ(firmware.freed, freed_blocks{bytes(44, '\0')});
        EXPECT_EQ(firmware.pool_contents(firmware.table(guids::random_seed)), earlier);
    }
}

TEST(RandomSeed, MentionsNoEarlierSeedIfThereIsNone) {
    fake_firmware firmware;
    firmware.add_rng();
    firmware.fail("GetRNG");
    install_random_seed();
    EXPECT_EQ(firmware.complaints(), "WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL\n");
}

TEST(RandomBytes, ComeFromTheDefaultAlgorithm) {
    fake_firmware firmware;
    uint8_t buffer[3] = {};
    EXPECT_EQ(read_random_bytes(2, buffer), EFI_NOT_FOUND);
    firmware.add_rng();
    EXPECT_EQ(read_random_bytes(2, buffer), EFI_SUCCESS);
    // The third byte shows that no more than the requested two are written.
    EXPECT_THAT(buffer, testing::ElementsAre('D', 'D', 0));
}

}  // namespace
