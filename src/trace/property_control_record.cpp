// PropertyControl's record: its inputs and output read as the command reference describes
// the name, so that a trace says "VolumeControl, channel 4294967295, a set of -6.0 dB"
// rather than pointers and bytes.
#include <cstring>
#include <initializer_list>

#include "reference/command_reference.h"
#include "trace/export_call.h"

namespace kovra::trace {
namespace {

namespace ref = kovra::reference;

// Names are matched whole; a longer one is no name of the reference.
constexpr size_t kLongestName = 128;

// At most one of the two is set. Neither is set for a name that is null, not ASCII, too long or
// unknown.
struct NameForms {
    const ref::CommandReference* command = nullptr;
    bool effectParameter = false;
};

// Narrows the name and looks it up first as a command, then as an effect parameter. A name of 128
// units passes; a longer one ends the loop with length at 129 and is rejected below, so narrow is
// not overrun and a cut name cannot match a shorter one.
NameForms FormsOf(const KovraChar* name)
{
    NameForms forms;
    if (!name) return forms;
    char narrow[kLongestName + 1];
    size_t length = 0;
    for (; length <= kLongestName && name[length]; ++length) {
        if (uint16_t(name[length]) >= 0x80) return forms;  // every name is ASCII
        narrow[length] = char(name[length]);
    }
    if (length > kLongestName) return forms;
    const std::string_view text(narrow, length);
    forms.command = ref::FindCommandReference(text);
    forms.effectParameter = !forms.command && ref::FindEffectParameterReference(text);
    return forms;
}

// The bytes of a record up to its last non-zero 32-bit word (at least one word).
size_t RecordLength(const uint8_t* bytes, size_t size)
{
    // Steps back over zero bytes, then rounds up to a whole word. With the last non-zero byte at
    // offset 9, length stops at 10 and the result is 12; an all-zero buffer gives 4. Rounding
    // stays within size as long as size is a multiple of four.
    size_t length = size;
    while (length > 4 && bytes[length - 1] == 0) --length;
    return (length + 3) / 4 * 4;
}

// Copies instead of dereferencing, because the host's bytes need not be aligned for a 32-bit read.
uint32_t ReadU32(const void* at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

const char* FormName(ref::Argument form)
{
    switch (form) {
    case ref::Argument::None: return "none";
    case ref::Argument::U32Pointer: return "u32";
    case ref::Argument::AAPathSelector: return "aaPath";
    case ref::Argument::FormatQuery: return "formatQuery";
    case ref::Argument::FeatureSelector: return "featureSelector";
    case ref::Argument::SpeakerShiftPair: return "speakerShiftPair";
    }
    return "none";
}

// A selector of three 32-bit fields, each under its name.
void WriteWords(JsonLine& line, const uint8_t* words, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        line.Field(name, ReadU32(words));
        words += sizeof(uint32_t);
    }
}
// WriteWords reads three words from either struct. The assertion catches a change of size but not
// a reordering of fields, so the name lists below must be kept in field order by hand.
static_assert(sizeof(KovraAAPathSelector) == 12 && sizeof(KovraFeatureSelector) == 12);

// For every form but None the argument is the address of a pointer to the data, so two levels are
// followed and each is tested for null. A null argument is recorded as a null "pointer", a null
// pointer behind it as a null "value".
void WriteArgument(JsonLine& line, ref::Argument form, uint64_t argument)
{
    line.Key("argument");
    if (form == ref::Argument::None) {
        line.Unsigned(argument);
        return;
    }
    line.Open().Field("form", FormName(form));
    const void* const* outer = reinterpret_cast<const void* const*>(static_cast<uintptr_t>(argument));
    if (!outer || !*outer) {
        line.Key(outer ? "value" : "pointer").Null().Close();
        return;
    }
    const auto* inner = static_cast<const uint8_t*>(*outer);
    switch (form) {
    case ref::Argument::U32Pointer: line.Field("value", ReadU32(inner)); break;
    case ref::Argument::AAPathSelector:
        WriteWords(line, inner, {"inputType", "outputType", "channel"});  // KovraAAPathSelector
        break;
    case ref::Argument::FormatQuery: {
        KovraFormatQuery query;
        std::memcpy(&query, inner, sizeof query);
        line.Field("channels", uint32_t(query.Channels)).Field("bitDepth", uint32_t(query.BitDepth));
        line.Field("sampleRate", query.SampleRate);
        break;
    }
    case ref::Argument::FeatureSelector:
        WriteWords(line, inner, {"operation", "index", "kind"});  // KovraFeatureSelector
        break;
    case ref::Argument::SpeakerShiftPair: {
        KovraSpeakerShiftPair pair;
        std::memcpy(&pair, inner, sizeof pair);
        // The low 32 bits come first: 0x0000000200000001 gives a = 1 and b = 2.
        line.Field("a", uint32_t(pair)).Field("b", uint32_t(pair >> 32));
        break;
    }
    case ref::Argument::None: break;
    }
    line.Close();
}

// What a set reads from the buffer, in the form the reference gives it.
void WriteSetValue(JsonLine& line, ref::SetValue form, const KovraChar* buffer)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
    switch (form) {
    case ref::SetValue::U32: line.Key("value").Open().Field("u32", ReadU32(bytes)).Close(); return;
    case ref::SetValue::U16: {
        uint16_t value;
        std::memcpy(&value, bytes, sizeof value);
        line.Key("value").Open().Field("u16", uint32_t(value)).Close();
        return;
    }
    case ref::SetValue::Float: {
        float value;
        std::memcpy(&value, bytes, sizeof value);
        line.Key("value").Open().Key("float").Real(value).Close();
        return;
    }
    case ref::SetValue::Text:
        line.Key("value").Open().Key("text").Wide(reinterpret_cast<const WCHAR*>(buffer), KOVRA_BUFFER_UNITS).Close();
        return;
    // The search for the last non-zero word starts at the end of the buffer, so the host's buffer
    // must really be KOVRA_BUFFER_BYTES long.
    case ref::SetValue::Raw:
        line.Key("value").Open().Key("bytes").Hex(bytes, RecordLength(bytes, KOVRA_BUFFER_BYTES)).Close();
        return;
    case ref::SetValue::None:
    case ref::SetValue::FromArgument:
    case ref::SetValue::Ignored: return;
    }
}

}  // namespace

void WritePropertyControlInputs(JsonLine& line, const tDeviceIdentifier* device, const KovraChar* name,
                                KovraChar* const* buffer, uint64_t argument, uint8_t flag)
{
    WriteDevice(line, "device", device);
    line.Key("name");
    if (name)
        line.Wide(reinterpret_cast<const WCHAR*>(name), kLongestName + 1);
    else
        line.Null();
    line.Key("flag");
    if (flag == KOVRA_FLAG_GET)
        line.String("get");
    else if (flag == KOVRA_FLAG_SET)
        line.String("set");
    else
        line.Unsigned(flag);

    // An unknown name falls back to None below, so its argument is recorded as a number and not
    // followed.
    const NameForms forms = FormsOf(name);
    // An argument is followed only where the name's form says it is a pointer.
    WriteArgument(line, forms.command ? forms.command->argument : ref::Argument::None, argument);
    // Any flag other than get counts as a set here, including those recorded above as bare
    // numbers.
    if (flag == KOVRA_FLAG_GET || !buffer || !*buffer) return;
    if (forms.command)
        WriteSetValue(line, forms.command->setValue, *buffer);
    else if (forms.effectParameter)
        WriteSetValue(line, ref::SetValue::U32, *buffer);
}

// Looks the name up again, since nothing is kept from the inputs. A null buffer or an unknown name
// adds no member to the output.
void WritePropertyControlOutput(JsonLine& line, const KovraChar* name, KovraChar* const* buffer, uint8_t flag)
{
    const NameForms forms = FormsOf(name);
    if (!buffer || !*buffer || (!forms.command && !forms.effectParameter)) return;
    // A set writes nothing back, except where a read-only command answers it as a get.
    if (flag != KOVRA_FLAG_GET && !(forms.command && forms.command->access == ref::Access::GetAnyFlag)) return;
    // Only the prefix matters: a format starting with "raw" gives a hex dump, any other is read as
    // text. The "%d" for effect parameters formats nothing; it just selects the text branch.
    const char* format = forms.command ? forms.command->getFormat : "%d";
    if (std::strncmp(format, "raw", 3) == 0) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(*buffer);
        line.Key("bytes").Hex(bytes, RecordLength(bytes, KOVRA_BUFFER_BYTES));
    } else {
        line.Key("text").Wide(reinterpret_cast<const WCHAR*>(*buffer), KOVRA_BUFFER_UNITS);
    }
}

}  // namespace kovra::trace
