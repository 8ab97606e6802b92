#include "uefi_stub/tpm_event_log.h"

#include <cstring>
#include <span>

#include "runtime/unaligned.h"
#include "uefi_stub/console.h"
#include "uefi_stub/efi/tcg2.h"
#include "uefi_stub/firmware.h"
#include "uefi_stub/kernel_tables.h"

// Sizes come from the log itself and are summed in 64 bits, so that none can wrap.

namespace {

using algorithm_list = std::span<const TCG_EfiSpecIdEventAlgorithmSize>;

struct event_log {
    EFI_TCG2_EVENT_LOG_FORMAT format;
    EFI_PHYSICAL_ADDRESS first;
    EFI_PHYSICAL_ADDRESS last;  // 0 for an empty log
};

bool find_log(EFI_TCG2_PROTOCOL* tcg2, EFI_TCG2_EVENT_LOG_FORMAT format, event_log& log) {
    log = {format, 0, 0};
    uint8_t truncated = 0;
    return tcg2->GetEventLog(tcg2, format, &log.first, &log.last, &truncated) == EFI_SUCCESS &&
           log.first != 0;
}

// The digests that each event of a crypto-agile log carries, as its first entry lists them. None if
// that entry is something else.
algorithm_list algorithms_of(const event_log& log) {
    static constexpr TCG_PCR_EVENT expected = {0, EV_NO_ACTION, {}, 0};
    const auto* entry = pointer_to<const TCG_PCR_EVENT>(static_cast<uint32_t>(log.first));
    const auto* id = reinterpret_cast<const TCG_EfiSpecIDEvent*>(entry + 1);
    if (memcmp(entry, &expected, offsetof(TCG_PCR_EVENT, EventSize)) != 0 ||
        memcmp(id->Signature, "Spec ID Event03", sizeof id->Signature) != 0) {
        return {};
    }
    return {reinterpret_cast<algorithm_list::pointer>(id + 1), id->NumberOfAlgorithms};
}

const TCG_EfiSpecIdEventAlgorithmSize* find_algorithm(algorithm_list algorithms, uint32_t id) {
    for (const auto& algorithm : algorithms) {
        if (algorithm.AlgorithmId == id) {
            return &algorithm;
        }
    }
    return nullptr;
}

// The size of a crypto-agile event, or 0 if it cannot be sized.
uint64_t event2_size(uint32_t address, algorithm_list algorithms) {
    const auto* event = pointer_to<const TCG_PCR_EVENT2>(address);
    if (algorithms.empty() || event->DigestCount != algorithms.size()) {
        return 0;
    }

    const auto* bytes = pointer_to<const uint8_t>(address);
    uint64_t size = sizeof *event;
    for (size_t i = 0; i < algorithms.size(); ++i) {
        const auto* algorithm = find_algorithm(algorithms, load_le16(bytes + size));
        if (algorithm == nullptr) {
            return 0;
        }
        size += sizeof algorithm->AlgorithmId + algorithm->DigestSize;
    }

    const uint32_t data_size = load_le32(bytes + size);
    return event->EventType == 0 && data_size == 0 ? 0 : size + sizeof data_size + data_size;
}

// The firmware tells only where the last entry begins. UINT64_MAX if that lies before the first.
uint64_t size_of(const event_log& log) {
    if (log.last == 0) {
        return 0;
    }
    const auto first = static_cast<uint32_t>(log.first);
    const auto last = static_cast<uint32_t>(log.last);
    if (last < first) {
        return UINT64_MAX;
    }
    const uint64_t last_size =
        log.format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_2
            ? event2_size(last, algorithms_of(log))
            : uint64_t{sizeof(TCG_PCR_EVENT)} + pointer_to<const TCG_PCR_EVENT>(last)->EventSize;
    return last - first + last_size;
}

// The bytes of the final events so far, up to the first that cannot be sized.
uint32_t final_events_size(const event_log& log) {
    const auto* table = static_cast<const EFI_TCG2_FINAL_EVENTS_TABLE*>(
        find_config_table(EFI_TCG2_FINAL_EVENTS_TABLE_GUID));
    if (table == nullptr) {
        return 0;
    }
    const uint32_t start = address_of(table + 1);
    uint32_t end = start;
    for (auto count = static_cast<int32_t>(table->NumberOfEvents); count > 0; --count) {
        const uint64_t size = event2_size(end, algorithms_of(log));
        if (size == 0 || size > highest_address - end) {
            break;
        }
        end += static_cast<uint32_t>(size);
    }
    return end - start;
}

}  // namespace

void capture_tpm_event_log() {
    EFI_TCG2_PROTOCOL* tcg2 = nullptr;
    event_log log;
    if (locate_protocol(EFI_TCG2_PROTOCOL_GUID, &tcg2) != EFI_SUCCESS ||
        !(find_log(tcg2, EFI_TCG2_EVENT_LOG_FORMAT_TCG_2, log) ||
          find_log(tcg2, EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2, log))) {
        return;
    }
    const uint64_t log_size = size_of(log);
    if (log_size > UINT32_MAX - sizeof(tpm_event_log_table)) {
        return;
    }

    const auto table_size = static_cast<UINTN>(sizeof(tpm_event_log_table) + log_size);
    tpm_event_log_table* table = nullptr;
    if (alloc_pool(EfiLoaderData, table_size, &table) != EFI_SUCCESS) {
        log_message(LOG_ERROR "Unable to allocate memory for event log\n");
        return;
    }
    memset(table, 0, table_size);
    table->size = static_cast<uint32_t>(log_size);
    if (log.format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_2) {
        table->final_events_preboot_size = final_events_size(log);
    }
    table->version = static_cast<uint8_t>(log.format);
    memcpy(table->log, pointer_to<const void>(static_cast<uint32_t>(log.first)), table->size);

    if (install_config_table(TPM_EVENT_LOG_TABLE_GUID, table) != EFI_SUCCESS) {
        free_pool(table);
    }
}
