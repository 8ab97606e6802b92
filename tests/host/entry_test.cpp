// Whole boots through stub_entry.
#include "tests/host/fake_firmware.h"
#include "tests/support/tree.h"
#include "third_party/libfdt.h"
#include "uefi_stub/secure_boot.h"

namespace {

using testing::HasSubstr;

bytes tree_named(const std::string& model) {
    return flatten({.properties = {{"model", text_value(model)}}});
}

const void* final_tree(const fake_firmware& firmware) {
    return pointer_to<const void>(firmware.handed_over.value().fdt);
}

// Firmware that has everything, and options that use it all.
void equip(fake_firmware& firmware) {
    firmware.set_options(u"dtb=a dtb=b video=efifb:mode=1 efi=debug,disable_early_pci_dma");
    firmware.add_file(u"a", tree_named("file"));
    firmware.add_file(u"b", noise(5000));
    firmware.add_initrd(noise(5000));
    firmware.add_display({video_mode(640, 480, 0), video_mode(800, 600, 0)}, 0, true);
    firmware.add_rng(false);
    firmware.add_table(guids::random_seed, le32(4) + "seed");
    firmware.add_table(guids::device_tree, tree_named("firmware"));
    firmware.add_event_log(1, bytes(32, '\0'), 0);
    firmware.add_pci_device(1, 0x0604);
    firmware.variables[{u"SecureBoot", guids::global_variable}] = {bytes(1, '\0')};
}

TEST(Boot, WithNothingButMemory) {
    fake_firmware firmware;
    firmware.image.LoadOptionsSize = 100;  // of options that are not there
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_EQ(firmware.console,
              "EFI stub: Entering in SVC mode with MMU enabled\n"
              "EFI stub: Booting Pelmor Kernel...\n"
              "EFI stub: Generating empty DTB\n"
              "EFI stub: Exiting boot services...\n");
    EXPECT_EQ(firmware.handed_over->kernel, ram_start + 0x8000);
    EXPECT_EQ(firmware.handed_over->fdt_size, fdt_totalsize(final_tree(firmware)));
    EXPECT_EQ(property(final_tree(firmware), "/chosen", "bootargs"), std::nullopt);
    EXPECT_EQ(firmware.pool_contents(firmware.table(guids::memreserve)), bytes(16, '\0'));
    EXPECT_EQ(firmware.system.NumberOfTableEntries, 2);
}

TEST(Boot, WithEverythingTakesItsStepsInOrder) {
    fake_firmware firmware;
    equip(firmware);
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_EQ(firmware.console,
              "EFI stub: Entering in SVC mode with MMU enabled\n"
              "EFI stub: Booting Pelmor Kernel...\n"
              "EFI stub: DEBUG: image addr == 0x40008000, reserve_addr == 0x40003000\n"
              "EFI stub: Using DTB from command line\n"
              "EFI stub: Loaded initrd from PELMOR_EFI_INITRD_MEDIA_GUID device path\n"
              "EFI stub: Exiting boot services...\n");
    EXPECT_EQ(property(final_tree(firmware), "/", "model"), text_value("file"));

    const names landmarks = {"SetMode", "GetEventLog", "OpenVolume",       "LocateDevicePath",
                             "GetRNG",  "Pci.Write",   "ExitBootServices", "SetVirtualAddressMap"};
    names order = firmware.calls;
    std::erase_if(order,
                  [&](const auto& call) { return std::ranges::count(landmarks, call) == 0; });
    order.erase(std::unique(order.begin(), order.end()), order.end());
    EXPECT_EQ(order, landmarks);
    EXPECT_EQ(firmware.count("GetLocation"), 1) << "the retry does not stop PCI again";
}

TEST(Boot, TouchesNothingOfAForeignSystemTable) {
    fake_firmware firmware;
    firmware.system.Hdr.Signature ^= uint64_t{1} << 40;
    EXPECT_EQ(firmware.boot(), EFI_INVALID_PARAMETER);
    EXPECT_EQ(firmware.calls, names{});
    EXPECT_EQ(firmware.console, "");
}

TEST(Boot, RefusesAProcessorWithoutLpae) {
    for (uint32_t vmsa = 0; vmsa < 16; ++vmsa) {
        fake_firmware firmware;
        firmware.cpu.id_mmfr0 = 0x50 | vmsa;
        if (vmsa == 5 || vmsa == 6 || vmsa == 7) {
            EXPECT_EQ(firmware.boot(), EFI_SUCCESS);
        } else {
            EXPECT_EQ(firmware.boot(), EFI_UNSUPPORTED);
            EXPECT_EQ(firmware.complaints(),
                      "ERROR: This LPAE kernel is not supported by your CPU\n");
            EXPECT_EQ(firmware.system.NumberOfTableEntries + firmware.pool.size(), 0);
        }
    }
}

TEST(Boot, RecordsTheProcessorsStateBeforeAndAfter) {
    fake_firmware firmware;
    firmware.cpu.cpsr = 0x1DA;
    firmware.before["SetVirtualAddressMap"] = [&] { firmware.cpu.cpsr = 0x9F; };
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_THAT(firmware.console, HasSubstr("Entering in HYP mode with MMU disabled\n"));
    EXPECT_EQ(firmware.pool_contents(firmware.table(guids::cpu_state)),
              le32(0x1DA) + le32(firmware.cpu.hsctlr) + le32(0x9F) + le32(firmware.cpu.sctlr));
}

TEST(Boot, IgnoresAFirmwareTreeWithABadHeader) {
    fake_firmware firmware;
    firmware.add_table(guids::device_tree, noise(100));
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_THAT(firmware.console,
                HasSubstr("ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...\n"
                          "EFI stub: Generating empty DTB\n"));
}

TEST(Boot, FindsRoomForTheInitrdOfAKernelNearTheTop) {
    fake_firmware firmware;
    firmware.map.insert(firmware.map.begin(), region(EfiConventionalMemory, 0xF0000000, 8704));
    firmware.before["LocateDevicePath"] = [&] {  // only RAM can be written
        std::erase_if(firmware.map, [](const auto& one) {
            return one.Type == EfiConventionalMemory && one.PhysicalStart >= 0xF0000000;
        });
    };
    firmware.add_initrd("initrd");
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_EQ(firmware.handed_over->kernel, 0xF0008000);
    EXPECT_EQ(bytes_at(chosen_number(final_tree(firmware), "pelmor,initrd-start", 8), 6), "initrd");
}

TEST(SecureBoot, TreeFilesAreReadOnlyWhenItIsKnownToBeOff) {
    using enum secure_boot_state;
    const bytes absent;
    const bytes zero(1, '\0');
    const struct {
        bytes secure_boot, setup_mode, mok_state;
        uint32_t mok_attributes;
        secure_boot_state state;
    } rows[] = {
        {absent, absent, absent, 0, disabled}, {zero, zero, absent, 0, disabled},
        {"\1", "\1", absent, 0, disabled},     {"\1", zero, "\1", 6, disabled},
        {"\1", absent, absent, 0, enabled},    {"\2", "\2", "\2", 6, enabled},
        {"\1", zero, "\1", 7, enabled},        {zero + zero, zero, absent, 0, undetermined},
    };
    for (const auto& row : rows) {
        fake_firmware firmware;
        equip(firmware);
        firmware.variables = {
            {{u"SecureBoot", guids::global_variable}, {row.secure_boot}},
            {{u"SetupMode", guids::global_variable}, {row.setup_mode}},
            {{u"MokSBStateRT", guids::mok_variable}, {row.mok_state, row.mok_attributes}}};
        std::erase_if(firmware.variables, [](const auto& one) { return one.second.value.empty(); });
        EXPECT_EQ(read_secure_boot_state(), row.state);
        EXPECT_EQ(firmware.console == "EFI stub: UEFI Secure Boot is enabled.\n",
                  row.state == enabled);

        ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
        EXPECT_EQ(property(final_tree(firmware), "/", "model"),
                  text_value(row.state == disabled ? "file" : "firmware"));
        EXPECT_EQ(firmware.opened.empty(), row.state != disabled);
    }
}

void expect_only_what_may_stay(const fake_firmware& firmware) {
    if (firmware.handed_over) {
        // The command line and two maps; the reservation, the tree, the files and the initrd.
        EXPECT_EQ(firmware.loose_pool_blocks(), 3);
        const bool has_files = firmware.count("Open") != 0;
        const bool has_initrd =
            property(final_tree(firmware), "/chosen", "pelmor,initrd-start").has_value();
        EXPECT_EQ(firmware.loader_pages().size(), 2 + has_files + has_initrd);
    } else {
        // Once an exit has been tried, the final map is kept.
        EXPECT_EQ(firmware.loose_pool_blocks(), firmware.count("ExitBootServices") != 0);
        EXPECT_EQ(firmware.loader_pages(), page_runs{});
        EXPECT_EQ(firmware.table(guids::screen_info), nullptr);
        EXPECT_TRUE(firmware.table(guids::cpu_state) != nullptr ||
                    firmware.count("HandleProtocol") == 0);
    }
}

TEST(Sweep, EachFirmwareCallMayFail) {
    using ending = std::pair<EFI_STATUS, std::string>;
    std::set<ending> endings;
    for (int nth = 1;; ++nth) {
        fake_firmware firmware;
        equip(firmware);
        firmware.fail("", nth);
        const EFI_STATUS status = firmware.boot();
        if (nth > std::ssize(firmware.calls)) {
            break;
        }

        SCOPED_TRACE("call " + std::to_string(nth) + ", " + firmware.calls.at(nth - 1));
        expect_only_what_may_stay(firmware);
        endings.emplace(status, firmware.complaints());
    }

    const std::string no_place =
        "ERROR: Unable to allocate memory for uncompressed kernel.\n"
        "ERROR: Failed to relocate kernel\n";
    const std::string no_tree = "ERROR: Failed to load device tree!\n";
    const std::string no_exit = "ERROR: Failed to update FDT and exit boot services\n";
    const std::string old_seed = "WARNING: Retaining bootloader-supplied seed only";
    const std::set<ending> expected = {
        {device_error, "ERROR: allocate_pool() failed\n"},
        {device_error, "ERROR: install_configuration_table() failed\n"},
        {device_error, "ERROR: Failed to get loaded image protocol\n"},
        {EFI_OUT_OF_RESOURCES, "ERROR: getting command line via LOADED_IMAGE_PROTOCOL\n"},
        {device_error, "ERROR: Failed to parse options\n"},
        {device_error, no_place},
        {EFI_NOT_FOUND, no_place},
        {device_error, "ERROR: Failed to handle fs_proto\n" + no_tree},
        {device_error, "ERROR: Failed to open volume\n" + no_tree},
        {device_error, "ERROR: Failed to open file: a\n" + no_tree},
        {device_error, "ERROR: Failed to open file: b\n" + no_tree},
        {device_error, "ERROR: Failed to get file info\n" + no_tree},
        {device_error, "ERROR: Failed to allocate memory for files\n" + no_tree},
        {device_error, "ERROR: Failed to read file\n" + no_tree},
        {device_error, "ERROR: Unable to retrieve UEFI memory map.\n" + no_exit},
        {EFI_LOAD_ERROR, "ERROR: Unable to allocate memory for new device tree.\n" + no_exit},
        {EFI_LOAD_ERROR, "ERROR: Exit boot services failed.\n" + no_exit},

        {EFI_SUCCESS, ""},
        {EFI_SUCCESS, "ERROR: Couldn't get mode information\n"},
        {EFI_SUCCESS, "ERROR: Failed to set requested mode\n"},
        {EFI_SUCCESS, "ERROR: Unable to allocate memory for event log\n"},
        {EFI_SUCCESS,
         "ERROR: Could not determine UEFI Secure Boot status.\n"
         "ERROR: Ignoring DTB from command line.\n"},
        {EFI_SUCCESS, "ERROR: Failed to load initrd!\n"},
        {EFI_SUCCESS, "WARNING: Failed to allocate memory for RNG seed.\n" + old_seed},
        {EFI_SUCCESS, "WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL\n" + old_seed},
        {EFI_SUCCESS, "ERROR: Failed to allocate memreserve entry!\n"},
        {EFI_SUCCESS, "ERROR: Failed to install memreserve config table!\n"},
        {EFI_SUCCESS, "ERROR: Failed to locate PCI I/O handles'\n"},
        {EFI_SUCCESS, "ERROR: Failed to allocate memory for 'pci_handle'\n"},
        {EFI_SUCCESS, "ERROR: Failed to disable PCI busmastering\n"},
    };
    EXPECT_THAT(endings, testing::ContainerEq(expected));
}

TEST(Sweep, AFailedBootLeavesTheFirmwaresTreeAndTheKernelsTables) {
    fake_firmware firmware;
    equip(firmware);
    firmware.set_options(u"");
    firmware.fail("ExitBootServices");
    EXPECT_EQ(firmware.boot(), EFI_LOAD_ERROR);
    expect_only_what_may_stay(firmware);
    for (const char* table :
         {guids::device_tree, guids::tpm_event_log, guids::random_seed, guids::memreserve}) {
        EXPECT_TRUE(firmware.pool.contains(firmware.table(table))) << table;
    }
}

}  // namespace
