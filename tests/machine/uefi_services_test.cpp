// Each optional service once under real firmware, judged by what the kernel finds.
#include <gmock/gmock.h>

#include <thread>

#include "tests/machine/uefi_machine.h"
#include "tests/support/tree.h"

namespace {

using testing::HasSubstr;
using testing::Not;

bytes tree_from_a_file() {
    return flatten({.properties = {{"model", text_value("from a file")}}});
}

class Volume : public testing::TestWithParam<firmware> {};

TEST_P(Volume, AFileBecomesTheKernelsTree) {
    uefi_machine board(GetParam());
    board.boot_from_volume("dtb=/trees/board.dtb", {{"trees/board.dtb", tree_from_a_file()}});
    board.expect_kernel(demo_image().kernel, "SVC mode");
    EXPECT_THAT(board.console, HasSubstr("EFI stub: Using DTB from command line\n"));
    // The message shows what the stub meant to do; the model in the tree at r2 shows what the
    // kernel got.
    EXPECT_EQ(property(board.tree(), "/", "model"), text_value("from a file"));
}

TEST_P(Volume, AMissingOrDamagedFileReturnsToTheFirmware) {
    const std::pair<const char*, const char*> rows[] = {
        {"dtb=absent.dtb",
         "EFI stub: ERROR: Failed to open file: absent.dtb\n"
         "EFI stub: ERROR: Failed to load device tree!\n"},
        {"dtb=cut.dtb",
         "EFI stub: ERROR: Truncated device tree! foo!\n"
         "EFI stub: ERROR: Unable to construct new device tree.\n"
         "EFI stub: ERROR: Failed to update FDT and exit boot services\n"},
    };
    for (const auto& [options, messages] : rows) {
        uefi_machine board(GetParam());
        // Both rows get the same volume, which has no absent.dtb. The 64 bytes of cut.dtb include
        // the whole 40-byte header, but not all the data it describes.
        board.boot_from_volume(options, {{"cut.dtb", tree_from_a_file().substr(0, 64)}});
        EXPECT_THAT(board.console, HasSubstr(messages));
        EXPECT_THAT(board.console, HasSubstr("returned\n"));
        EXPECT_THAT(board.console, Not(HasSubstr("demo kernel")));
    }
}

INSTANTIATE_TEST_SUITE_P(Each, Volume, testing::Values(firmware::edk2, firmware::u_boot),
                         [](const auto& row) {
                             return row.param == firmware::edk2 ? "edk2" : "u_boot";
                         });

// Runs two machines on one variable store: the first enrols the keys, and the second, started with
// them in force, has to accept an image signed with the matching key.
TEST(SecureBoot, TheSignedImageBootsAndIgnoresTreeFiles) {
    const scratch_folder keys;
    const command signer = {"--key", keys / "key", "--cert", keys / "cert"};
    must_run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=test",
              "-keyout", keys / "key", "-out", keys / "cert"});
    must_run({"openssl", "x509", "-in", keys / "cert", "-outform", "DER", "-out", keys / "der"});
    must_run({"sbsiglist", "--owner", guids::global_variable, "--type", "x509", "--output",
              keys / "list", keys / "der"});
    bytes variables;
    // One certificate serves for all three variables. PK comes last, since enrolling a platform
    // key ends the setup mode, in which the firmware takes new keys freely.
    for (const char* name : {"db", "KEK", "PK"}) {
        must_run(command{"sbvarsign"} + signer +
                 command{"--attr",
                         "NON_VOLATILE,BOOTSERVICE_ACCESS,RUNTIME_ACCESS,"
                         "TIME_BASED_AUTHENTICATED_WRITE_ACCESS",
                         "--output", keys / name, name, keys / "list"});
        const bytes value = read_file(keys / name);
        // A value goes in behind its 32-bit length and without its name, so a reader has only the
        // order to tell the values apart.
        variables += le32(static_cast<uint32_t>(value.size())) + value;
    }

    uefi_machine enrolment(firmware::edk2);
    enrolment.variable_store = keys.write("variables", read_file(EDK2_VARS));
    enrolment.boot("", link_around(variables, 0, {ARM_BUILD_DIR "/tests/guest/enrol_keys.o"}).file);
    ASSERT_THAT(enrolment.console, HasSubstr("keys enrolled"));

    must_run(command{"sbsign"} + signer +
             command{"--output", keys / "signed", keys.write("image", demo_image().file)});
    uefi_machine board(firmware::edk2);
    board.variable_store = enrolment.variable_store;
    // The option names a file that this test never creates: it has to be turned down before
    // anything looks for it.
    board.boot("dtb=board.dtb", read_file(keys / "signed"));
    board.expect_kernel(demo_image().kernel, "SVC mode");
    EXPECT_THAT(board.console, HasSubstr("EFI stub: UEFI Secure Boot is enabled.\n"
                                         "EFI stub: ERROR: Ignoring DTB from command line.\n"
                                         "EFI stub: Using DTB from configuration table\n"));
}

TEST(Initrd, ArrivesBelowItsLimitUnlessDeclined) {
    // An odd length shows up rounding to words or pages. With 2 GiB the RAM ends at 0xC0000000,
    // far above the limit, so an initrd at the top of RAM would fail the test.
    const bytes initrd = noise(300'001);
    uefi_machine board(firmware::edk2, 2048);
    board.devices = {"-initrd", board.folder.write("initrd", initrd)};
    board.boot("a");
    const uint64_t start = chosen_number(board.tree(), "pelmor,initrd-start", 8);
    const uint64_t end = chosen_number(board.tree(), "pelmor,initrd-end", 8);
    EXPECT_TRUE(board.read(start, end - start) == initrd);
    // The limit is 512 MiB above the kernel's address rounded down to 4 MiB: a kernel at
    // 0x40208000 gives 0x40000000 + 0x20000000 = 0x60000000.
    EXPECT_LE(end, (board.kernel_address() & ~0x3FFFFFU) + 0x20000000);

    uefi_machine declining(firmware::edk2);
    declining.devices = board.devices;
    declining.boot("noinitrd");
    EXPECT_EQ(property(declining.tree(), "/chosen", "pelmor,initrd-start"), std::nullopt);
}

TEST(Display, TheRecordDescribesTheModeThatWasAskedFor) {
    const struct {
        const char* request;
        uint16_t width, height;
        const char* says;
    } rows[] = {
        {"mode=0", 640, 480, ""},
        {"1024x768-bgr", 1024, 768, ""},
        {"auto", 1024, 768, ""},
        {"list", 800, 600,
         "Available graphics modes are 0-2\n  * = current mode\n  - = unusable mode\n"
         "Mode   0   : Resolution 640x480-bgr\nMode   1 * : Resolution 800x600-bgr\n"
         "Mode   2   : Resolution 1024x768-bgr\n\nPress any key to continue (or wait 10 "
         "seconds)\n"},
    };
    for (const auto& row : rows) {
        uefi_machine board(firmware::edk2);
        board.devices = {"-device", "ramfb"};
        board.boot(std::string("video=efifb:") + row.request);
        // An empty text is found in any output, so just the list row checks what is said.
        EXPECT_THAT(board.console, HasSubstr(row.says));
        EXPECT_THAT(board.console, Not(HasSubstr("ERROR")));

        const bytes record = board.table(guids::screen_info, 64);
        // Four bytes a pixel: 640x480 gives 1228800.
        const uint32_t size = 4U * row.width * row.height;
        EXPECT_EQ(record.substr(0x12, 6), le16(row.width) + le16(row.height) + le16(32));
        EXPECT_EQ(load(record, 0x1C), size);
        EXPECT_EQ(record.substr(0x26, 8), bytes("\x08\x10\x08\x08\x08\x00\x08\x18", 8));
        // The lookup answers only if one region of the map holds the whole buffer, so a buffer
        // that reaches into the next region fails as well.
        EXPECT_EQ(board.memory_type(load(record, 0x18), size), 0)
            << "reserved, as a frame buffer is";
    }
}

TEST(Display, OneWithoutAFrameBufferGivesNoRecord) {
    uefi_machine board(firmware::edk2);
    board.devices = {"-device", "virtio-gpu-pci"};
    board.boot("a");
    // Without this check a boot that failed early would pass, as its console names no table
    // either.
    board.expect_kernel(demo_image().kernel, "SVC mode");
    EXPECT_FALSE(board.has_table(guids::screen_info));
}

TEST(RandomSeed, IsFreshOnEveryBoot) {
    std::set<bytes> seeds;
    // EDK2 runs twice, since two firmwares could differ and each still give the same seed at every
    // boot.
    for (const firmware which : {firmware::edk2, firmware::edk2, firmware::u_boot}) {
        uefi_machine board(which);
        board.devices = {"-device", "virtio-rng-device"};
        board.boot("a");
        // This is 4 bytes of length and 32 of seed. The length is the same in all three tables, so
        // the set grows only if the seeds differ.
        const bytes table = board.table(guids::random_seed, 36);
        EXPECT_EQ(load(table), 32);
        seeds.insert(table);
    }
    EXPECT_EQ(seeds.size(), 3);
}

// Walks a crypto-agile log and returns how many events it has. Throws if one passes its end.
int count_events(const bytes& log) {
    // The first event has the older, fixed layout: a 32-byte header with the data size at 28, then
    // the data. That data gives the number of digest algorithms at 56 and, from 60, pairs of
    // identifier and digest size.
    EXPECT_EQ(log.substr(32, 15), "Spec ID Event03");
    std::map<uint16_t, uint16_t> digest_sizes;
    for (size_t i = 0; i < load(log, 56); ++i) {
        digest_sizes[load<uint16_t>(log, 60 + 4 * i)] = load<uint16_t>(log, 62 + 4 * i);
    }
    int events = 0;
    // The first event is not counted. The test for != instead of < matters: an event that runs too
    // far leaves the position beyond the end, where the next load fails, and the loop does not end
    // quietly.
    for (size_t at = 32 + load(log, 28); at != log.size(); ++events) {
        // An event with one SHA-256 digest and 4 bytes of data takes 12 + 2 + 32 + 4 + 4 = 54
        // bytes. An algorithm that the first event did not announce makes the map's at() throw.
        uint32_t digests = load(log, at + 8);
        for (at += 12; digests != 0; --digests) {
            at += 2 + digest_sizes.at(load<uint16_t>(log, at));
        }
        at += 4 + load(log, at);
    }
    return events;
}

TEST(Tpm, TheCopiedLogEndsWithTheLastEvent) {
    for (const firmware which : {firmware::edk2, firmware::u_boot}) {
        uefi_machine board(which);
        const std::string socket = board.folder / "tpm";
        const process tpm({"swtpm", "socket", "--tpm2", "--tpmstate", "dir=" + board.folder.path(),
                           "--ctrl", "type=unixio,path=" + socket});
        // QEMU can connect only once swtpm has made its socket. 1000 tries of 30 ms allow it about
        // 30 seconds.
        for (int tries = 0; !std::filesystem::exists(socket); ++tries) {
            ASSERT_LT(tries, 1000) << "swtpm did not start";
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        board.devices = {"-chardev", "socket,id=socket,path=" + socket,
                         "-tpmdev",  "emulator,id=tpm,chardev=socket",
                         "-device",  "tpm-tis-device,tpmdev=tpm"};
        board.boot("a");

        // The size has to be known before the whole table can be read. The log starts at byte 9,
        // behind a version byte of 2 for the crypto-agile format, so size + 12 bytes contain all
        // of it.
        const uint32_t size = load(board.table(guids::tpm_event_log, 4));
        const bytes table = board.table(guids::tpm_event_log, size + 12);
        const bytes log = table.substr(9, size);
        EXPECT_EQ(table[8], 2);
        EXPECT_GT(count_events(log), 5);

        // In the firmware's own log there follows the event of the exit, or unused space.
        const bytes next = which == firmware::edk2 ? le32(5) + le32(0x80000007) : bytes(8, '\xFF');
        // Finding the copy with these bytes behind it shows that it stopped at the right place:
        // had it lost its last event, that event would follow instead.
        const bytes original = log.substr(32) + next;
        // The search covers the top 128 MiB of the board's 512, which end at 0x60000000.
        const std::string_view ram = board.read(0x58000000, 0x8000000);
        EXPECT_NE(memmem(ram.data(), ram.size(), original.data(), original.size()), nullptr);
    }
}

TEST(Pci, BridgesStopMasteringTheBusOnlyWhenAsked) {
    for (const bool asked : {false, true}) {
        uefi_machine board(firmware::edk2);
        board.board = "virt,highmem=off";  // puts the configuration space where the kernel can look
        board.devices = {"-device", "pci-bridge,id=bridge,chassis_nr=1", "-device",
                         "edu,bus=bridge,addr=1"};
        board.boot(asked ? "efi=disable_early_pci_dma" : "a");
        board.expect_kernel(demo_image().kernel, "SVC mode");
        // The low bits of a PCI command register enable I/O (1), memory (2) and bus mastering (4),
        // so taking away the 4 turns 7 into 3.
        EXPECT_EQ(board.number_after(", command ") & 7, asked ? 3 : 7);
    }
}

}  // namespace
