/*
 * Builds TPM event logs byte by byte, offers them through simulated firmware, and compares the
 * table that capture_tpm_event_log installs with the exact bytes expected. The firmware gives the
 * start of the log and of its last entry, so the length of that entry has to be worked out from
 * its contents. Entries of format 1 have one digest of fixed size; those of format 2 have a list,
 * whose digest sizes come from the log's header entry.
 */
#include "uefi_stub/tpm_event_log.h"

#include "tests/host/fake_firmware.h"

namespace {

constexpr uint16_t sha1 = 0x04, sha256 = 0x0B, sha384 = 0x0C;

bytes sized(const bytes& data) {
    return le32(static_cast<uint32_t>(data.size())) + data;
}

// An entry of the older format: 4 + 4 + 20 + 4 = 32 bytes before the data, with the data's size at
// offset 28.
bytes sha1_event(uint32_t type, const bytes& data) {
    return le32(0) + le32(type) + bytes(20, '\0') + sized(data);
}

// The algorithm count sits at 32 + 24 = 56, and the whole entry is 32 + 37 = 69 bytes long. The
// tests below patch and skip by these numbers.
bytes header(const std::string& signature = "Spec ID Event03") {
    return sha1_event(3, signature + bytes(9, '\0') + le32(2) + le16(sha1) + le16(20) +
                             le16(sha256) + le16(32) + '\0');
}

// The count of digests is at offset 8. The data's size follows 12 + 34 + 22 bytes, at offset 68.
bytes event(uint32_t type, const bytes& data, uint16_t first_algorithm = sha256) {
    return le32(7) + le32(type) + le32(2) + le16(first_algorithm) + noise(32) + le16(sha1) +
           noise(20) + sized(data);
}

bytes with_word(bytes data, size_t offset, uint32_t word) {
    return data.replace(offset, 4, le32(word));
}

// Nine bytes of sizes and format come before the log and three zero bytes after it, so a table is
// 12 bytes longer than its log.
bytes table_of(uint8_t format, const bytes& log, size_t final_size = 0) {
    return le32(static_cast<uint32_t>(log.size())) + le32(static_cast<uint32_t>(final_size)) +
           static_cast<char>(format) + log + bytes(3, '\0');
}

std::optional<bytes> capture(fake_firmware& firmware) {
    capture_tpm_event_log();
    const void* table = firmware.table(guids::tpm_event_log);
    return table == nullptr ? std::nullopt : std::optional(firmware.pool_contents(table));
}

TEST(EventLog, IsCopiedThroughItsLastEntryIfThatCanBeSized) {
    const bytes good = event(1, "last");
    const struct {
        const char* what;
        bytes first, last;
        bool is_sized;
    } rows[] = {
        {"well formed", header(), good, true},
        {"without data", header(), event(1, ""), true},
        {"neither type nor data", header(), event(0, ""), false},
        {"an unknown algorithm", header(), event(1, "x", sha384), false},
        {"too few digests", header(), with_word(good, 8, 1), false},
        {"another signature", header("Spec ID Event02"), good, false},
        {"a header with a digest", with_word(header(), 24, 1), good, false},
        {"no algorithms", with_word(header(), 56, 0), with_word(good, 8, 0), false},
    };
    for (const auto& row : rows) {
        fake_firmware firmware;
        const bytes before = row.first + event(1, "odd");
        // The firmware points at the start of row.last. If that entry cannot be sized, the copy
        // ends just before it.
        firmware.add_event_log(2, before + row.last, static_cast<int>(before.size()));
        EXPECT_EQ(capture(firmware), table_of(2, row.is_sized ? before + row.last : before))
            << row.what;
    }
}

TEST(EventLog, FallsBackOnTheOlderFormat) {
    const bytes log = sha1_event(1, "one") + sha1_event(1, "three");
    for (const bool answers_with_no_log : {false, true}) {
        fake_firmware firmware;
        // The last entry starts at 32 + 3 = 35, behind the data of the first.
        firmware.add_event_log(1, log, 35);
        firmware.add_table(guids::final_events, le64(1) + le64(1));  // must not be walked
        if (answers_with_no_log) {
            // Format 2 is answered, but with null addresses, which must lead on to format 1 just
            // as a refusal does.
            firmware.event_logs[2] = {0, 0};
        }
        EXPECT_EQ(capture(firmware), table_of(1, log));
    }
}

TEST(EventLog, CountsTheFinalEventsUpToTheFirstThatCannotBeSized) {
    const bytes good = event(1, "abc");
    // A count of 0x80000000 yields nothing although its first event is well formed, whereas
    // 0x7FFFFFFF is walked until an event fails. In the last row 72 + 0xFFFFFFF0 would wrap to 56
    // in 32 bits.
    const struct {
        uint64_t count;
        bytes events;
        size_t expected;
    } rows[] = {
        {0, good, 0},
        {2, good + good + good, 2 * good.size()},
        {0x80000000, good, 0},
        {0x7FFFFFFF, good + event(1, "", sha384) + good, good.size()},
        {3, good + with_word(good, 68, 0xFFFFFFF0), good.size()},
    };
    for (const auto& row : rows) {
        fake_firmware firmware;
        // The captured log is empty here, but the header still has to supply the digest sizes for
        // the final events.
        firmware.add_event_log(2, header(), -1);
        firmware.add_table(guids::final_events, le64(1) + le64(row.count) + row.events);
        EXPECT_EQ(capture(firmware), table_of(2, "", row.expected));
    }
}

TEST(EventLog, WithImpossibleSizesGivesNoTable) {
    // The first and last sizes wrap as soon as the bytes before the data are added. The middle one
    // gives a log of 69 + 32 + size = 0xFFFFFFF4 bytes, which still fits in 32 bits, but the
    // table's 12 further bytes bring it to 0.
    const std::pair<uint32_t, bytes> last_entries[] = {
        {1, with_word(sha1_event(1, ""), 28, 0xFFFFFFF0)},
        {1, with_word(sha1_event(1, ""), 28, UINT32_MAX - 69 - 32 - 11)},
        {2, with_word(event(1, ""), 68, 0xFFFFFFF0)},
    };
    for (const auto& [format, last] : last_entries) {
        fake_firmware firmware;
        firmware.add_event_log(format, header() + last, 69);
        EXPECT_EQ(capture(firmware), std::nullopt);

        // Now the last entry lies before the first, so the distance between them is negative.
        std::swap(firmware.event_logs[format].first, firmware.event_logs[format].second);
        EXPECT_EQ(capture(firmware), std::nullopt);
        EXPECT_EQ(firmware.count("AllocatePool"), 0);
    }
}

}  // namespace
