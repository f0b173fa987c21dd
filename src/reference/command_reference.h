// The command reference: what a host needs to know of every PropertyControl name, the 96
// commands and the 148 effect parameters, as constant rows compiled from the same row files
// as the library's dispatch tables (src/rows/command_rows.def and
// effect_parameter_rows.def). It is data only: it links nothing of the library, so a tool
// that loads the library dynamically can still describe every name.
//
//   const CommandReference* row = FindCommandReference("VolumeControl");
//   row->argument == Argument::U32Pointer;   // the address of a pointer to the channel
//   row->setValue == SetValue::Float;        // a set reads a float (dB) from the buffer
//   std::string(row->getFormat) == "%f";     // a get writes the level as text
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::reference {

// Which directions a name serves (flag 0 get, flag 1 set).
enum class Access : uint8_t { None, Get, Set, GetSet, GetAnyFlag /* a set answers as a get does */ };

// What the host passes as PropertyControl's 64-bit argument.
enum class Argument : uint8_t {
    None,              // a plain value that is not read: pass 0
    U32Pointer,        // the address of a pointer to a 32-bit value (channel, role, selector)
    AAPathSelector,    // the address of a pointer to a KovraAAPathSelector
    FormatQuery,       // the address of a pointer to a KovraFormatQuery
    FeatureSelector,   // the address of a pointer to a KovraFeatureSelector
    SpeakerShiftPair,  // the address of a pointer to a 64-bit value: A low 32 bits, B high
};

// What a set reads.
enum class SetValue : uint8_t {
    None,          // the name takes no set
    U32,           // the buffer's first 4 bytes, a little-endian 32-bit integer
    U16,           // the buffer's first 2 bytes, a little-endian 16-bit integer
    Float,         // the buffer's first 4 bytes, an IEEE-754 single-precision value
    Raw,           // a binary layout at the start of the buffer (see the summary)
    Text,          // NUL-terminated UTF-16 text in the buffer
    FromArgument,  // the 32-bit value behind the argument; the buffer is not read
    Ignored,       // the set reads no value
};

// Which devices a name applies to.
enum class Devices : uint8_t { NoDevice, Render, Capture, Both };

// The result codes a name can return, as a set of these bits.
enum ResultBit : uint32_t {
    kOk = 1u << 0,                // KOVRA_OK
    kCode1 = 1u << 1,             // 0x00000001 (KOVRA_NOT_WRITTEN, KOVRA_LIST_EMPTY, ...)
    kCode2 = 1u << 2,             // 0x00000002 (KOVRA_NO_DEVICE, KOVRA_ENUM_FAILED)
    kNotReady = 1u << 3,          // KOVRA_DRIVER_NOT_READY
    kNotFound = 1u << 4,          // KOVRA_NOT_FOUND
    kNullArgument = 1u << 5,      // KOVRA_NULL_ARGUMENT
    kWriteFailed = 1u << 6,       // KOVRA_WRITE_FAILED
    kReadFailed = 1u << 7,        // KOVRA_READ_FAILED
    kRenderListEmpty = 1u << 8,   // KOVRA_RENDER_LIST_EMPTY
    kCaptureListEmpty = 1u << 9,  // KOVRA_CAPTURE_LIST_EMPTY
    kUnsupported = 1u << 10,      // KOVRA_UNSUPPORTED
};

// What every effect parameter returns.
inline constexpr uint32_t kEffectParameterResults =
    kOk | kCode2 | kNotFound | kNullArgument | kWriteFailed | kReadFailed;

struct ResultCodeReference {
    ResultBit bit;
    uint32_t code;
    const char* name;     // the kovra.h name a PropertyControl caller uses: "KOVRA_NOT_FOUND"
    const char* meaning;  // in words, as the reference gives it
};

// The result codes in ascending order.
std::span<const ResultCodeReference> ResultCodes();
// The row of `code`, or null for a code outside the vocabulary.
const ResultCodeReference* FindResultCode(uint32_t code);
// The codes of a set of ResultBits, ascending.
std::vector<uint32_t> ResultCodesOf(uint32_t results);

struct CommandReference {
    const char* name;
    Access access;
    Argument argument;
    SetValue setValue;
    const char* getFormat;  // "%d", "%f", "%s", ...; "raw: ..." for a binary record; "" no text
    Devices devices;
    uint32_t results;       // ResultBits
    const char* summary;

    bool CanGet() const { return access == Access::Get || access == Access::GetSet || access == Access::GetAnyFlag; }
    bool CanSet() const { return access == Access::Set || access == Access::GetSet; }
};

// Which store serves an effect parameter.
enum class EffectCategory : uint8_t { Mfx, Sfx, Efx };

struct EffectParameterReference {
    const char* name;
    const char* format;   // the property set's format id, "{540CEEEB-FC13-4001-87DA-4E9FE93B4990}"
    uint32_t propertyId;
    EffectCategory category;
    bool persisted;       // also kept in the endpoint's FxProperties
};

inline constexpr size_t kCommandCount = 96;
inline constexpr size_t kEffectParameterCount = 148;

// The commands in their order of definition; the effect parameters grouped by format id.
std::span<const CommandReference> Commands();
std::span<const EffectParameterReference> EffectParameters();

// Exact, case-sensitive whole-name look-ups; null when the name is not of that kind.
const CommandReference* FindCommandReference(std::string_view name);
const EffectParameterReference* FindEffectParameterReference(std::string_view name);

// Short words for the columns: "get, set", "pointer to u32", "float", "render, capture", "Mfx".
const char* AccessName(Access access);
const char* ArgumentName(Argument argument);
const char* SetValueName(SetValue value);
const char* DevicesName(Devices devices);
const char* CategoryName(EffectCategory category);
// "0x00000000, 0x00010001, 0xFFFFFFFF"
std::string ResultCodesText(uint32_t results);

// The whole reference as Markdown: what docs/commands.md holds.
std::string ReferenceMarkdown();

}  // namespace kovra::reference
