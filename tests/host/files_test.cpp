// Files from the volume, and the initrd.
#include "uefi_stub/files.h"

#include "tests/host/fake_firmware.h"
#include "uefi_stub/initrd.h"

namespace {

constexpr uint32_t untouched = 0xDEAD;

struct Loading : testing::Test {
    void expect_nothing_kept() const {
        EXPECT_EQ(firmware.loader_pages(), page_runs{});
        EXPECT_EQ(address, untouched);
        EXPECT_EQ(size, untouched);
    }

    fake_firmware firmware;
    uint32_t address = untouched;
    uint32_t size = untouched;
};

struct Files : Loading {
    EFI_STATUS load(const std::u16string& options, uint32_t soft_limit = UINT32_MAX) {
        firmware.set_options(options);
        firmware.opened.clear();
        firmware.console.clear();
        return load_files_from_option(firmware.image, u"dtb=", 8, soft_limit, UINT32_MAX, &address,
                                      &size);
    }
};

TEST_F(Files, AreNamedAfterThePrefix) {
    const std::u16string longest(255, u'x');
    const std::pair<std::u16string, std::vector<std::u16string>> rows[] = {
        {u"a dtb=", {}},
        {u"dtb=/\\/a/b\\c d", {u"a\\b\\c"}},
        {u"xdtb=a\tb\ndtb=\u20AC", {u"a\tb", u"\u20AC"}},
        {{u"\0dtb=a\0dtb= b", 13}, {u"a", u""}},
        {u"dtb=" + longest + u"dtb=a", {longest, u"a"}},
    };
    for (const auto& [options, expected] : rows) {
        for (const auto& name : expected) {
            firmware.add_file(name, "");
        }
        EXPECT_EQ(load(options), EFI_SUCCESS);
        EXPECT_EQ(firmware.opened, expected);
        EXPECT_EQ(address | size, 0);
    }
    EXPECT_EQ(firmware.count("OpenVolume"), 4);
    EXPECT_EQ(firmware.count("AllocatePages"), 0);
}

TEST_F(Files, LieBackToBackInABufferThatGrowsOnlyWhenItMust) {
    const bytes a = noise(4000, 1), b = noise(96, 2), c = noise(7000, 3);
    firmware.add_file(u"a", a);
    firmware.add_file(u"b", b);
    firmware.add_file(u"c", c);
    ASSERT_EQ(load(u"dtb=a dtb=b dtb=c"), EFI_SUCCESS);
    EXPECT_TRUE(bytes_at(address, size) == a + b + c);
    EXPECT_EQ(firmware.loader_pages(), (page_runs{{address, 3}}));
    EXPECT_EQ(firmware.count("AllocatePages"), 2);
}

TEST_F(Files, PassTheSoftLimitOnlyForLackOfRoom) {
    firmware.add_file(u"a", "a");
    ASSERT_EQ(load(u"dtb=a", ram_start + 0xFFF), EFI_SUCCESS);
    EXPECT_EQ(address, ram_start);
    ASSERT_EQ(load(u"dtb=a", ram_start + 0xFFF), EFI_SUCCESS);
    EXPECT_GT(address, ram_start);
    firmware.fail("AllocatePages");
    EXPECT_EQ(load(u"dtb=a", ram_start + 0xFFF), device_error);
}

TEST_F(Files, TooLargeFor32BitsAreNotLoadedInPart) {
    firmware.add_file(u"a", noise(100));
    for (const uint64_t claimed : {0x100000010UL, 0xFFFFFFF0UL, 0xFFFFF000UL, UINT64_MAX}) {
        firmware.add_file(u"b", noise(16)).claimed_size = claimed;
        EXPECT_EQ(load(u"dtb=a dtb=b"), EFI_OUT_OF_RESOURCES);
        EXPECT_EQ(firmware.complaints(), "ERROR: Failed to allocate memory for files\n");
        expect_nothing_kept();
    }
}

TEST_F(Files, AReadOfNothingOrOfTooMuchHasFailed) {
    firmware.add_file(u"a", noise(100));
    for (const UINTN count : {0, 101}) {
        firmware.misreport = [=](UINTN& reported) { reported = count; };
        EXPECT_EQ(load(u"dtb=a"), EFI_LOAD_ERROR);
        EXPECT_EQ(firmware.complaints(), "ERROR: Failed to read file\n");
        expect_nothing_kept();
    }
}

struct Initrd : Loading {
    EFI_STATUS load() {
        return load_initrd(firmware.image, &address, &size, 0, ram_start + 0x8000);
    }

    bytes initrd = noise(5000);
};

TEST_F(Initrd, IsLoadedBelowTheHardLimitIfOneIsOffered) {
    EXPECT_EQ(load(), EFI_SUCCESS);
    EXPECT_EQ(address | size, 0);
    EXPECT_EQ(firmware.console, "");

    firmware.add_initrd(initrd);
    EXPECT_EQ(load(), EFI_SUCCESS);
    EXPECT_EQ(address, ram_start + 0x6000);
    EXPECT_EQ(bytes_at(address, size), initrd);
    EXPECT_EQ(firmware.console,
              "EFI stub: Loaded initrd from PELMOR_EFI_INITRD_MEDIA_GUID device path\n");
}

TEST_F(Initrd, ThatFindsNoRoomIsAFailure) {
    firmware.add_initrd(initrd);
    firmware.fail("AllocatePages", 1, EFI_NOT_FOUND);
    EXPECT_EQ(load(), EFI_NOT_FOUND);
    expect_nothing_kept();
}

TEST_F(Initrd, ThatIsEmptyIsAFailure) {
    firmware.add_initrd("");
    EXPECT_EQ(load(), EFI_LOAD_ERROR);
    expect_nothing_kept();
}

TEST_F(Initrd, ThatGrewWhileLoadingReleasesOnlyItsOwnPages) {
    firmware.add_initrd(initrd);
    firmware.misreport = [](UINTN& reported) { reported = 50'000; };
    firmware.fail("LoadFile", 2, EFI_BUFFER_TOO_SMALL);
    for (const char* answer : {"failure", "success"}) {
        EXPECT_EQ(load(), EFI_LOAD_ERROR) << answer;
        expect_nothing_kept();
    }
}

TEST_F(Loading, NeedsSomewhereToPutItsResults) {
    EXPECT_EQ(load_initrd(firmware.image, nullptr, &size, 0, 0), EFI_INVALID_PARAMETER);
    EXPECT_EQ(load_files_from_option(firmware.image, u"a", 2, 0, 0, &address, nullptr),
              EFI_INVALID_PARAMETER);
}

}  // namespace
