// IsSupportFormat: whether a PCM format can be played or recorded on an endpoint. A render
// endpoint first asks its adapter's audio-engine node for the device formats it supports;
// without one (or on capture) the format is probed through the endpoint's audio client in
// exclusive mode and through the vendor driver's own format check.
#pragma once
#include <cstdint>

#include "kovra.h"
#include "platform/platform.h"

namespace kovra {

// What the host asks about (the 8 bytes behind IsSupportFormat's argument).
using tFormatQuery = KovraFormatQuery;
static_assert(sizeof(tFormatQuery) == 8, "the host passes 8 bytes");

uint32_t IsSupportFormat(tDeviceIdentifier device, KovraChar** buffer, uint64_t argument, uint8_t flag);

// Searches the device formats of the audio-engine node upstream of `endpoint`. Returns 0
// when the list was read (`found` says whether the query's channels, rate and valid bits
// are in it), 1 when no reply buffer could be had, KOVRA_NOT_FOUND on any failure or when
// the topology has no audio-engine node.
uint32_t GetSupportedDeviceFormatsByAudioEngine(IMMDeviceEnumerator* enumerator, IMMDevice* endpoint,
                                                const tFormatQuery& query, uint8_t* found);

// The vendor driver's verdict on a 40-byte format, asked on the device interface of the
// record's symbolic link: 0 accepted, KOVRA_UNSUPPORTED refused, KOVRA_NOT_FOUND no such
// device, KOVRA_NO_DEVICE the interface could not be opened.
uint32_t DriverFormatCheck(tDeviceIdentifier device, const WAVEFORMATEXTENSIBLE& format);

// Size of the engine's reply buffer and of one entry in it (KSDATAFORMAT and
// WAVEFORMATEXTENSIBLE): room for 585 entries after the KSMULTIPLE_ITEM header.
inline constexpr size_t kEngineReplyBytes = 60848;
inline constexpr size_t kEngineEntryBytes = 104;

}  // namespace kovra
