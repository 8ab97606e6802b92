#include "uefi_stub/console.h"

#include "tests/host/fake_firmware.h"

namespace {

using units = std::vector<std::u16string>;

TEST(Console, ShowsMessagesBelowTheLevel) {
    const std::pair<int, const char*> rows[] = {
        {4, "EFI stub: ERROR: e\nplain"},
        {7, "EFI stub: ERROR: e\nEFI stub: WARNING: w\nEFI stub: i\nplain"},
        {10, "EFI stub: ERROR: e\nEFI stub: WARNING: w\nEFI stub: i\nEFI stub: DEBUG: d\nplain"},
    };
    for (const auto& [level, shown] : rows) {
        fake_firmware firmware;
        log_level = level;
        EXPECT_EQ(log_message(LOG_ERROR "%c\n", 'e'), 9);
        log_message(LOG_WARNING "w\n");
        log_message(LOG_INFO "i\n");
        EXPECT_EQ(log_message(LOG_DEBUG "d\n"), level > 7 ? 9 : 0);
        log_message("plain");
        EXPECT_EQ(firmware.console, shown);
    }
}

TEST(Console, CutsAMessageAt255Bytes) {
    fake_firmware firmware;
    const std::string longest(255, 'x');
    EXPECT_EQ(log_message("%s", longest.c_str()), 255);
    EXPECT_EQ(log_message("%sy", longest.c_str()), -1);
    EXPECT_EQ(firmware.console, longest + longest + "[Message truncated]\n");
}

TEST(Console, ConvertsToUtf16InChunks) {
    const auto x = [](size_t count) { return std::u16string(count, u'x'); };
    const std::pair<std::string, units> rows[] = {
        {"", {}},
        {"a\nb\r\n", {u"a\r\nb\r\r\n"}},
        {"\u00E9\u20AC\U0001F600\U0010FFFF", {u"\u00E9\u20AC\U0001F600\U0010FFFF"}},
        {"\xC0\x80|\xE0\x9F\xBF|\xED\xA0\x80", {u"\xC0\x80|\xE0\x9F\xBF|\xED\xA0\x80"}},
        {"\xF4\x90\x80\x80|\xF8\x88|\xE2\x82", {u"\xF4\x90\x80\x80|\xF8\x88|\xE2\x82"}},
        {std::string(200, 'x'), {x(126), x(74)}},
        {std::string(125, 'x') + "\nx", {x(125) + u"\r\n", x(1)}},
    };
    for (const auto& [text, expected] : rows) {
        fake_firmware firmware;
        console_write(text.c_str());
        EXPECT_EQ(firmware.output, expected) << text;
    }
}

TEST(Console, WaitsForAKeyOrTheTimer) {
    fake_firmware firmware;
    EFI_INPUT_KEY key = {};
    EXPECT_EQ(wait_key_or_timeout(UINT32_MAX, &key), EFI_TIMEOUT);
    EXPECT_EQ(firmware.timer, uint64_t{UINT32_MAX} * 10);
    EXPECT_EQ(firmware.count("ReadKeyStroke"), 0);

    firmware.key_pressed = true;
    EXPECT_EQ(wait_key_or_timeout(1, &key), EFI_SUCCESS);
    EXPECT_EQ(key.UnicodeChar, u'k');

    for (const char* service : {"CreateEvent", "SetTimer", "WaitForEvent", "ReadKeyStroke"}) {
        firmware.fail(service);
        EXPECT_EQ(wait_key_or_timeout(1, &key), device_error) << service;
    }
    firmware.system.ConIn = nullptr;
    EXPECT_EQ(wait_key_or_timeout(1, &key), EFI_UNSUPPORTED);
}

}  // namespace
