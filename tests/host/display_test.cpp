#include "uefi_stub/display.h"

#include "tests/host/fake_firmware.h"
#include "uefi_stub/screen_info.h"
#include "uefi_stub/video_option.h"

namespace {

constexpr EFI_GRAPHICS_PIXEL_FORMAT rgb = 0, bgr = 1, masked = 2, blt = 3;
constexpr EFI_PIXEL_BITMASK rgb565 = {0xF800, 0x07E0, 0x001F, 0};

const std::vector modes = {
    video_mode(800, 600, masked, rgb565),
    video_mode(800, 600, rgb),
    video_mode(640, 480, bgr),  // current
    video_mode(1920, 1080, blt),
    video_mode(800, 600, bgr),
    video_mode(640, 480, rgb),
    video_mode(320, 200, 7),
};

EFI_STATUS set_up(screen_info_record& record) {
    return setup_display(&record, guid_from(guids::graphics_output), 10 * sizeof(EFI_HANDLE));
}

TEST(VideoOption, TheLastWellFormedItemDecides) {
    using enum display_kind;
    const std::pair<const char*, display_choice> rows[] = {
        {"mode=0x1F", {mode_number, 31}},
        {"mode=010", {mode_number, 8}},
        {"mode=7,mode=", {mode_number, 0}},
        {"mode=3x,mode=0x,mode=08,autox,listing,AUTO,,", {}},
        {"1024X768,1024x,1024x768-,1024x768-rgb32,1024x768-RGB,x768", {}},
        {"01024x768", {resolution, 1024, 768, -1, 0}},
        {"1x2-16,3x4-bgr", {resolution, 3, 4, 1, 0}},
        {"1x2-rgb,3x4-272", {resolution, 3, 4, -1, 16}},
        {"1x2-rgb,list,auto,5x", {automatic, 1, 2, 0, 0}},
    };
    const auto fields = [](const display_choice& c) {
        return std::tuple(c.kind, c.mode_or_width, c.height, c.format, c.depth);
    };
    for (const auto& [text, expected] : rows) {
        display_request = {};
        parse_video_option(text);
        EXPECT_EQ(fields(display_request), fields(expected)) << text;
    }
    display_request = {};
}

TEST(Display, SetsTheModeThatIsAskedForOrSaysWhyNot) {
    const struct {
        const char* request;
        uint32_t mode;
        const char* complaint = "";
        const char* failing = "nothing";
    } rows[] = {
        {"", 2},
        {"mode=2", 2, "", "QueryMode"},
        {"mode=4", 4},
        {"mode=7", 2, "ERROR: Requested mode is invalid\n"},
        {"mode=3", 2, "ERROR: Invalid PixelFormat\n"},
        {"mode=4", 2, "ERROR: Couldn't get mode information\n", "QueryMode"},
        {"mode=4", 2, "ERROR: Failed to set requested mode\n", "SetMode"},
        {"640x480", 2},
        {"640x480-rgb", 5},
        {"800x600", 0},
        {"800x600", 1, "", "QueryMode"},
        {"800x600-32", 1},
        {"800x600-bgr", 4},
        {"800x600-24", 2, "ERROR: Couldn't find requested mode\n"},
        {"1920x1080", 2, "ERROR: Couldn't find requested mode\n"},
        {"auto", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        fake_firmware firmware;
        const fake_display& display = firmware.add_display(modes, 2);
        firmware.fail(row.failing);
        parse_video_option(row.request);
        screen_info_record record = {};
        EXPECT_EQ(set_up(record), EFI_SUCCESS);
        EXPECT_EQ(display.state.Mode, row.mode);
        EXPECT_EQ(+record.fb_width, modes[row.mode].HorizontalResolution);
        EXPECT_EQ(firmware.complaints(), row.complaint);
        EXPECT_EQ(firmware.count("SetMode"),
                  row.mode != 2 || std::string(row.failing) == "SetMode");
        EXPECT_EQ(firmware.loose_pool_blocks(), 0);
    }
}

TEST(Display, ListsItsModesAndWaitsEvenWithoutAKeyboard) {
    fake_firmware firmware;
    firmware.add_display(modes, 2);
    firmware.fail("QueryMode", 5);
    firmware.system.ConIn = nullptr;
    firmware.set_options(u"quiet video=efifb:list");
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_THAT(
        firmware.console,
        testing::EndsWith("Available graphics modes are 0-6\n"
                          "  * = current mode\n"
                          "  - = unusable mode\n"
                          "Mode   0   : Resolution 800x600-16\n"
                          "Mode   1   : Resolution 800x600-rgb\n"
                          "Mode   2 * : Resolution 640x480-bgr\n"
                          "Mode   3  -: Resolution 1920x1080-blt\n"
                          "Mode   5   : Resolution 640x480-rgb\n"
                          "Mode   6  -: Resolution 320x200-xxx\n"
                          "\nPress any key to continue (or wait 10 seconds)\n"
                          "EFI stub: ERROR: Unable to read key, continuing in 10 seconds\n"));
    EXPECT_EQ(firmware.stalled, 10'000'000);
    EXPECT_EQ(firmware.count("SetMode"), 0);
}

TEST(Display, TheConsolesIsChosenOrElseTheFirstUsable) {
    fake_firmware firmware;
    screen_info_record record = {};
    firmware.add_display({video_mode(1, 1, blt)}, 0, true);
    EXPECT_EQ(set_up(record), EFI_NOT_FOUND);

    firmware.add_display({video_mode(2, 2, rgb)});
    firmware.add_display({video_mode(3, 3, rgb)});
    EXPECT_EQ(set_up(record), EFI_SUCCESS);
    EXPECT_EQ(+record.fb_width, 2);

    firmware.add_display({video_mode(4, 4, rgb)}, 0, true);
    EXPECT_EQ(set_up(record), EFI_SUCCESS);
    EXPECT_EQ(+record.fb_width, 4);
}

TEST(ScreenInfo, HoldsExactlyItsFields) {
    const struct {
        EFI_GRAPHICS_PIXEL_FORMAT format;
        EFI_PIXEL_BITMASK masks;
        uint32_t scan_line;
        uint64_t base;
        uint16_t depth, line_length;
        uint8_t bits_and_shifts[8];
        uint32_t capabilities;
    } rows[] = {
        {rgb, {}, 2048, 0x80000000, 32, 8192, {8, 0, 8, 8, 8, 16, 8, 24}, 1},
        {bgr, {}, 16385, 0x180000000, 32, 4, {8, 16, 8, 8, 8, 0, 8, 24}, 3},
        {masked, rgb565, 1920, 0x1000, 16, 3840, {5, 11, 6, 5, 5, 0, 0, 0}, 1},
        {masked, {0xF0F, 0, 0, 1U << 31}, 8, 0x1000, 13, 13, {12, 0, 0, 0, 0, 0, 1, 31}, 1},
    };
    for (const auto& row : rows) {
        fake_firmware firmware;
        EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info = {0,          1920,      1080,
                                                     row.format, row.masks, row.scan_line};
        screen_info_record* record = create_screen_info();
        fill_screen_info(record, {.Info = &info, .FrameBufferBase = row.base});

        const auto zeros = [](size_t count) { return bytes(count, '\0'); };
        EXPECT_EQ(firmware.pool.at(record).type, 6);
        EXPECT_EQ(firmware.pool_contents(firmware.table(guids::screen_info)),
                  zeros(15) + "\x70" + zeros(2) + le16(1920) + le16(1080) + le16(row.depth) +
                      le64(row.base).substr(0, 4) + le32(row.line_length * 1080) + zeros(4) +
                      le16(row.line_length) + bytes_of(row.bits_and_shifts) + zeros(4) + le16(1) +
                      zeros(2) + le32(row.capabilities) + le64(row.base).substr(4) + zeros(2));
    }
}

}  // namespace
