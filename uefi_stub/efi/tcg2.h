// From the TCG EFI Protocol Specification and the TCG PC Client Platform Firmware Profile.
// Events follow one another without padding, so their records are packed.
#pragma once

#include "uefi_stub/efi/base.h"

constexpr EFI_GUID EFI_TCG2_PROTOCOL_GUID = {
    0x607f766c, 0x7455, 0x42be, {0x93, 0x0b, 0xe4, 0xd7, 0x6d, 0xb2, 0x72, 0x0f}};
constexpr EFI_GUID EFI_TCG2_FINAL_EVENTS_TABLE_GUID = {
    0x1e2ed096, 0x30e2, 0x4254, {0xbd, 0x89, 0x86, 0x3b, 0xbe, 0xf8, 0x23, 0x25}};

using EFI_TCG2_EVENT_LOG_FORMAT = uint32_t;
inline constexpr EFI_TCG2_EVENT_LOG_FORMAT EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2 = 1;
inline constexpr EFI_TCG2_EVENT_LOG_FORMAT EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 = 2;

struct EFI_TCG2_PROTOCOL {
    EFI_UNUSED_FUNCTION GetCapability;
    EFI_STATUS (*GetEventLog)(EFI_TCG2_PROTOCOL* This, EFI_TCG2_EVENT_LOG_FORMAT EventLogFormat,
                              EFI_PHYSICAL_ADDRESS* EventLogLocation,
                              EFI_PHYSICAL_ADDRESS* EventLogLastEntry, uint8_t* EventLogTruncated);
};
EFI_ASSERT_OFFSET(EFI_TCG2_PROTOCOL, GetEventLog, 4);

inline constexpr uint32_t EV_NO_ACTION = 3;

// The event's data follows.
struct [[gnu::packed]] TCG_PCR_EVENT {
    uint32_t PCRIndex;
    uint32_t EventType;
    uint8_t Digest[20];
    uint32_t EventSize;
};
static_assert(sizeof(TCG_PCR_EVENT) == 32);

// The data of the event that opens a crypto-agile log. The algorithms follow.
struct [[gnu::packed]] TCG_EfiSpecIDEvent {
    char Signature[16];
    uint32_t PlatformClass;
    uint8_t SpecVersionMinor, SpecVersionMajor, SpecErrata, UintnSize;
    uint32_t NumberOfAlgorithms;
};
static_assert(sizeof(TCG_EfiSpecIDEvent) == 28);

struct [[gnu::packed]] TCG_EfiSpecIdEventAlgorithmSize {
    uint16_t AlgorithmId;
    uint16_t DigestSize;
};
static_assert(sizeof(TCG_EfiSpecIdEventAlgorithmSize) == 4);

// There follow the digests, each after its 16-bit algorithm, then a 32-bit size and the data.
struct [[gnu::packed]] TCG_PCR_EVENT2 {
    uint32_t PCRIndex;
    uint32_t EventType;
    uint32_t DigestCount;
};
static_assert(sizeof(TCG_PCR_EVENT2) == 12);

// The events follow.
struct EFI_TCG2_FINAL_EVENTS_TABLE {
    uint64_t Version;
    uint64_t NumberOfEvents;
};
static_assert(sizeof(EFI_TCG2_FINAL_EVENTS_TABLE) == 16);
