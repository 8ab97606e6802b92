// From the load options to the flags.
#include "uefi_stub/command_line.h"

#include "tests/host/fake_firmware.h"
#include "uefi_stub/console.h"
#include "uefi_stub/options.h"
#include "uefi_stub/text.h"
#include "uefi_stub/video_option.h"

namespace {

std::string convert(fake_firmware& firmware) {
    uint32_t size = 0;
    const char* text = convert_load_options(firmware.image, &size);
    EXPECT_EQ(size, firmware.pool.at(text).size);
    return text;
}

TEST(CommandLine, IsTheLoadOptionsAsUtf8) {
    const std::pair<std::u16string, std::string> rows[] = {
        {u"a \"b c\" \u00E9\u20AC\U0001F600", "a \"b c\" \u00E9\u20AC\U0001F600"},
        {u"one\ntwo", "one"},
        {{u"one\0two", 7}, "one"},
        {u"\xDC00-\xD800-\xD800", "\uFFFD-\uFFFD-"},
        {u"a\xD800\n", "a"},
        {std::u16string(1023, u'x'), std::string(1023, 'x')},
    };
    for (const auto& [options, expected] : rows) {
        fake_firmware firmware;
        firmware.set_options(options);
        ++firmware.image.LoadOptionsSize;  // half a unit is no unit
        EXPECT_EQ(convert(firmware), expected);
        EXPECT_EQ(firmware.console, "");
    }
}

TEST(CommandLine, IsCutAtTheLastBlankOutsideQuotes) {
    const std::u16string word(1020, u'x');
    const std::pair<std::u16string, std::string> rows[] = {
        {u"a\tb " + word, "a\tb"},  {u"a \"b c\"" + word, "a"},
        {u"a b\u00A0" + word, "a"}, {u"a " + std::u16string(341, u'\u20AC'), "a"},
        {word + u"xxxx y", ""},
    };
    for (const auto& [options, expected] : rows) {
        fake_firmware firmware;
        firmware.set_options(options);
        EXPECT_EQ(convert(firmware), expected);
        EXPECT_EQ(firmware.complaints(), "ERROR: Command line is too long: truncated to " +
                                             std::to_string(expected.size()) + " bytes\n");
    }
}

TEST(Options, WordsAreSplitWithoutTheirOuterQuotes) {
    const std::pair<std::string, names> rows[] = {
        {"a=b=c  =a\td=", {"a:b=c", "=a", "d:"}},
        {R"("a=b c" d="e f" "g")", {"a:b c", "d:e f", "g"}},
        {R"("ab cd"ef ab"c d"e)", {R"(ab cd"ef)", R"(ab"c d"e)"}},
        {R"(a=")", {"a:"}},
        {R"(")", {""}},
        {"a\xA0"
         "b\v\fc",
         {"a", "b", "c"}},
    };
    for (auto [line, expected] : rows) {
        names words;
        for (char* rest = line.data(); *rest != '\0';) {
            char* parameter = nullptr;
            char* value = nullptr;
            rest = split_next_param(rest, &parameter, &value);
            words.push_back(value == nullptr ? parameter : std::string(parameter) + ":" + value);
        }
        EXPECT_EQ(words, expected);
    }
}

TEST(Options, SetTheirFlagsFromLeftToRight) {
    const struct {
        const char* line;
        int level = 7;
        bool no_initrd, no_virtual_map, stop_dma;
        display_kind video;
    } rows[] = {
        {.line = " \t "},
        {.line = "nokaslr Quiet quieter efi video video=list efi=novamapx,NOVAMAP,nochunk"},
        {.line = "quiet=0 noinitrd=no", .level = 4, .no_initrd = true},
        {.line = "quiet efi=debug", .level = 10},
        {.line = "efi=debug quiet", .level = 4},
        {.line = "-- quiet"},
        {.line = "--=1 quiet", .level = 4},
        {.line = "efi=\",novamap,debug\" efi", .level = 10, .no_virtual_map = true},
        {.line = "efi=novamap efi="},
        {.line = "efi=disable_early_pci_dma efi=nochunk", .stop_dma = true},
        {.line = "efi=no_disable_early_pci_dma,disable_early_pci_dma"},
        {.line = "video=efifb:list video=efifb:", .video = display_kind::list},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        fake_firmware firmware;
        EXPECT_EQ(apply_command_line_options(row.line), EFI_SUCCESS);
        EXPECT_EQ(std::tie(log_level, initrd_disabled, virtual_map_disabled,
                           pci_dma_disable_requested, display_request.kind),
                  std::tie(row.level, row.no_initrd, row.no_virtual_map, row.stop_dma, row.video));
        EXPECT_EQ(firmware.loose_pool_blocks(), 0);
    }
}

TEST(Options, CharacterClassesAgreeWithTheCLibraryOnAscii) {
    for (int c = 0; c < 0x80; ++c) {
        const int expected = (isupper(c) != 0 ? 0x01 : 0) | (islower(c) != 0 ? 0x02 : 0) |
                             (isdigit(c) != 0 ? 0x04 : 0) | (iscntrl(c) != 0 ? 0x08 : 0) |
                             (ispunct(c) != 0 ? 0x10 : 0) | (isspace(c) != 0 ? 0x20 : 0) |
                             (isxdigit(c) != 0 && isalpha(c) != 0 ? 0x40 : 0) |
                             (c == ' ' ? 0x80 : 0);
        EXPECT_EQ(char_class_table[c], expected) << c;
    }
}

}  // namespace
