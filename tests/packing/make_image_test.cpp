#include <gmock/gmock.h>

#include "startup/startup.h"
#include "tests/support/image.h"

namespace {

using testing::HasSubstr;

class MakeImage : public testing::Test {
protected:
    static outcome make(const std::string& kernel, const std::string& bss, const std::string& out) {
        return run({"env", "-u", "MAKEFLAGS", "-u", "MAKELEVEL", "XZ_OPT=--block-size=1000", "make",
                    "-C", SOURCE_DIR, "--no-print-directory", "image", "KERNEL=" + kernel,
                    "KERNEL_BSS_SIZE=" + bss, "OUT=" + out});
    }

    scratch_folder folder;
    std::string kernel = folder.write("a kernel's $name", demo_image().kernel);
};

TEST_F(MakeImage, GivesTheSameBytesForTheSameInputs) {
    const std::string out = folder / "new folder/an \"image\"";
    const outcome result = make(kernel, "", out);
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(read_file(out) == demo_image().file);
    EXPECT_TRUE(read_file(out + ".elf") == read_file(ARM_BUILD_DIR "/demo.img.elf"));
}

TEST_F(MakeImage, RecordsTheSizeOfTheKernelsOwnData) {
    const std::pair<const char*, uint32_t> sizes[] = {
        {"0x38F78", 0x38F78}, {"010", 10}, {"4294967295", UINT32_MAX}};
    for (const auto& [text, size] : sizes) {
        ASSERT_EQ(make(kernel, text, folder / "image").status, 0);
        const bytes file = read_file(folder / "image");
        const uint32_t table = load<boot_image_header>(file).ext_table_offset;
        EXPECT_EQ(load<extension_table>(file, table).kernel_bss_size, size);
    }
}

TEST_F(MakeImage, RefusesBadInputInOneLineAndKeepsTheEarlierImage) {
    const std::string large = folder.write("large", "");
    std::filesystem::resize_file(large, 33'533'953);
    const std::string out = folder.write("image", "earlier");
    const struct {
        std::string kernel, bss, complaint;
    } rows[] = {
        {"", "0", "KERNEL=<file>"},
        {folder / "absent", "0", "is missing"},
        {folder.path(), "0", "no readable file"},
        {folder.write("empty", ""), "0", "is empty"},
        {large, "0", "too large"},
        {out, "0", "would overwrite the kernel"},
        {kernel, "12k", "no decimal or hexadecimal number"},
        {kernel, "-1", "no decimal or hexadecimal number"},
        {kernel, "0x100000000", "of 32 bits"},
        {kernel, "4294967296", "of 32 bits"},
    };
    for (const auto& row : rows) {
        const outcome result = make(row.kernel, row.bss, out);
        EXPECT_NE(result.status, 0);
        const std::string before_make_speaks =
            result.output.substr(0, result.output.find("make: "));
        EXPECT_THAT(before_make_speaks, HasSubstr(row.complaint));
        EXPECT_EQ(std::ranges::count(before_make_speaks, '\n'), 1) << result.output;
        EXPECT_EQ(read_file(out), "earlier");
    }
    EXPECT_THAT(make(kernel, "0", folder / "absent/").output, HasSubstr("must name a file"));
}

// Configures a build that has nothing downloaded yet, with a stand-in for apt-get.
outcome configure_with_apt(const std::string& source_command) {
    const scratch_folder folder;
    const std::string apt =
        folder.write("apt-get",
                     "#!/bin/sh\ncase \"$*\" in\n"
                     "indextargets*) echo deb-src file:/mirror bookworm main;;\n"
                     "*--download-only*) " +
                         source_command + ";;\nesac\n");
    std::filesystem::permissions(apt, std::filesystem::perms::owner_all);
    return run({"env", "PATH=" + folder.path() + ":" + getenv("PATH"), "cmake", "-S", SOURCE_DIR,
                "--preset", "arm", "-B", folder / "build",
                "-DDOWNLOAD_DIR=" + folder / "downloads"});
}

TEST(Libraries, AFailedDownloadOrAWrongSumNamesTheWayOut) {
    const std::pair<const char*, const char*> rows[] = {
        {"echo E: no network; exit 100", "no network"},
        {"echo x > arm-trusted-firmware_9.orig.tar.xz", "has the SHA-256 sum"},
    };
    for (const auto& [download, complaint] : rows) {
        const outcome result = configure_with_apt(download);
        EXPECT_NE(result.status, 0);
        EXPECT_THAT(result.output, HasSubstr(complaint));
        EXPECT_THAT(result.output, HasSubstr("LIBFDT_DIR="));
    }
}

}  // namespace
