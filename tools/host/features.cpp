/*
 * Reads a device's feature commands from one table into labelled text, and splits the eight
 * feature words into named bits. ReadFeatureValues walks the rows marked for the tool, sends each
 * through Ask as a probe and has Label name the answer. ReadFeatureWords uses the same Ask, and
 * ParseFeatureWords turns that text into numbers, whose set bits AnnouncedFeatures then names.
 * Apart from the constant tables nothing is kept between calls, so each call asks the device
 * afresh.
 */
#include "host/features.h"

#include <cstdlib>

#include "host/arguments.h"

namespace kovra::host {
namespace {

// The bits of the feature words whose meaning the host gives them; every other set bit is
// shown by its position.
struct FeatureBit {
    unsigned word;
    // A mask, not a position: AnnouncedFeatures compares it with 1u << bit, so 0x20 in word 0
    // names bit 5.
    uint32_t bit;
    const char* name;
};
const FeatureBit kFeatureBits[] = {
    {0, 0x20, "surround 7.1 on headphones"},
    {0, 0x40, "surround 7.1 on speakers, DTS interactive on digital outputs"},
};

// As the index of a selector, shown by Label as "all" rather than as 4294967295.
constexpr uint32_t kAll = 0xFFFFFFFFu;
using Value = FeatureCommand::Value;
constexpr unsigned kTool = kListedByTool, kPanel = kListedByPanel, kBoth = kListedByBoth;

// Fields left off the end of a row take the defaults in FeatureCommand, so a row that stops at its
// listing has no raw words and is not settable. Row order is the order of the answers. A command
// read with several selectors has a row for each.
const FeatureCommand kFeatureCommands[] = {
    {"SoraiSurround71Control", 0, {}, "surround 7.1 mode", kBoth, 0, Value::Word, 0, 1},
    {"IsSupportSoraiSurround71", 1, {0}, "surround 7.1 supported", kBoth},
    {"DTSInteractiveControl", 0, {}, "DTS interactive mode", kBoth, 0, Value::Word, 0, 1},
    {"IsSupportDTSInteractive", 1, {0}, "DTS interactive supported", kBoth},
    {"AmplifierControl", 0, {}, "amplifier level (dB)", kBoth, 0, Value::Real, -96, 96},
    {"HWEQBassControl", 0, {}, "bass (dB)", kBoth, 0, Value::Real, -96, 96},
    {"HWEQTrebleControl", 0, {}, "treble (dB)", kBoth, 0, Value::Real, -96, 96},
    {"BoostControl", 1, {0}, "boost (dB)", kBoth, 0, Value::Real, -96, 96},
    {"AGCControl", 0, {}, "automatic gain control", kBoth, 0, Value::Word, 0, 1},
    {"EXControl", 0, {}, "EX switch (hook)", kBoth, 0, Value::Word, 0, 1},
    {"GFSControl", 0, {}, "GFS switch (hook)", kBoth, 0, Value::Word, 0, 1},
    {"IsShareADC", 0, {}, "ADC shared with other inputs", kBoth},
    {"ADCSelectorControl", 0, {}, "ADC selects this input", kBoth, 0, Value::Word, 1, 1},
    {"HPAmplifierControl", 1, {0}, "headphone amplifier", kBoth, 0, Value::Word, 0, 0xFFFF},
    {"HPAmplifierControl", 1, {1}, "headphone amplifier maximum", kTool},
    {"HPAmplifierControl", 1, {2}, "headphone amplifier minimum", kTool},
    {"HPAmplifierControl", 1, {3}, "headphone amplifier step", kTool},
    {"DeviceSpecificControl", 1, {0}, "device-specific value", kTool},
    {"DeviceSpecificControl", 1, {1}, "device-specific maximum", kTool},
    {"DeviceSpecificControl", 1, {2}, "device-specific minimum", kTool},
    {"OutputTerminalTypeControl", 1, {0}, "output terminal type", kBoth, 0, Value::Word, 1, 3},
    {"OutputTerminalTypeControl", 1, {1}, "output terminal types offered", kTool},
    {"OutputTerminalTypeControl", 1, {2}, "output terminal types 1-3 (mask)", kTool},
    {"MixWithWaveControl", 0, {}, "mix with wave", kBoth, 0, Value::Word, 0, 1},
    {"RecordingPreviewControl", 0, {}, "recording preview", kBoth, 0, Value::Word, 0, 1},
    {"HWENCControl", 0, {}, "hardware encoder", kBoth, 0, Value::Word, 0, 1},
    {"ThirdPartyFeatureControl", 3, {1, 0, 0}, "third-party feature identity", kTool},
    {"ThirdPartyFeatureControl", 3, {2, 0, 0}, "third-party feature values", kTool},
    {"VirtualSurroundEffectControl", 3, {1, 0, 0}, "virtual surround identity", kTool},
    {"VirtualSurroundEffectControl", 3, {4, kAll, 0}, "virtual surround", kBoth, 0, Value::Word, 0, 1},
    {"VirtualSurroundEffectControl", 3, {2, 0, 0}, "virtual surround values", kTool},
    {"RetaskingControl", 1, {0}, "retasking property 0", kPanel, 0, Value::Word, 0, 0xFFFFFFFFu},
    {"RetaskingControl", 1, {1}, "retasking property 1", kPanel, 0, Value::Word, 0, 0xFFFFFFFFu},
    {"RetaskingControl", 1, {2}, "retasking property 2", kPanel, 0, Value::Word, 0, 0xFFFFFFFFu},
    {"RetaskingControl", 1, {3}, "retasking property 3", kPanel, 0, Value::Word, 0, 0xFFFFFFFFu},
    {"RetaskingControl", 1, {4}, "jack ring/sleeve type", kPanel},
    {"StereoMixControl", 0, {}, "stereo mix", kPanel, 0, Value::Word, 0, 1},
    {"MicPositionControl", 0, {}, "microphone position", kPanel, 0, Value::Word, 0, 0xFFFF},
    {"SpeakerShifterControl", 0, {}, "speaker shifter (17 values)", kPanel, 17},
    {"DTSAPO4_Enable", 0, {}, "DTS APO4 effect", kPanel, 0, Value::Word, 0, 1},
    {"DTSAPO4_GetOpModeList", 0, {}, "DTS APO4 modes offered", kPanel},
    {"DTSAPO4_OpModeControl", 0, {}, "DTS APO4 mode", kPanel},
    {"SpectrumControl", 0, {}, "spectrum analyser's first data word", kPanel},
};

// The indexed values listed after a count answer (op 2), at most this many.
constexpr uint32_t kIndexedShown = 16;

// One get; true with the text when it answered 0.
bool Ask(const Device& device, const char* command, unsigned selectorWords, const uint32_t (&words)[3], std::string* text)
{
    struct Words {
        uint32_t w[3];
    };
    // The three words are wrapped whatever selectorWords says; only a count of 0 changes what is
    // sent, putting 0 in place of the argument.
    Indirect<Words> indirect(Words{{words[0], words[1], words[2]}});
    // Every read is a probe: the listing shows what answers.
    const Reply reply = device.Probe(command, selectorWords == 0 ? 0 : indirect.Argument());
    // On a failed probe the caller's text is left as it was, so it counts only after true.
    if (!reply.Ok()) return false;
    *text = reply.Text();
    return true;
}

// One selector word gives "HPAmplifierControl[1]"; three give operation and index, as in
// "VirtualSurroundEffectControl[4,all]". The third word is not shown, so rows that differ only
// there would get the same label.
std::string Label(const FeatureCommand& q, const uint32_t (&words)[3])
{
    std::string label = q.command;
    if (q.selectorWords == 1) label += "[" + std::to_string(words[0]) + "]";
    if (q.selectorWords == 3) {
        auto word = [](uint32_t w) { return w == kAll ? std::string("all") : std::to_string(w); };
        label += "[" + word(words[0]) + "," + word(words[1]) + "]";
    }
    return label;
}

}  // namespace

std::span<const FeatureCommand> FeatureCommands() { return kFeatureCommands; }

std::vector<FeatureValue> ReadFeatureValues(const Device& device)
{
    std::vector<FeatureValue> answers;
    for (const FeatureCommand& q : kFeatureCommands) {
        // The listing is a set of flags: kBoth is 3 and passes this test, kPanel is 2 and does
        // not. The row with raw words is panel only, so its answer is never read as text here.
        if (!(q.listing & kListedByTool)) continue;
        std::string text;
        if (!Ask(device, q.command, q.selectorWords, q.selector, &text)) continue;
        answers.push_back({Label(q, q.selector), q.meaning, text});
        // A count of indexed values: list them (as integers; the host knows which are floats).
        if (q.selectorWords == 3 && q.selector[0] == 2) {
            // Text that does not start with a number gives 0, and then no values are listed.
            uint32_t count = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
            // A count of 20 reads indexes 0 to 15. An index that does not answer is skipped, and
            // the others keep their own number in the label and the meaning.
            for (uint32_t index = 0; index < count && index < kIndexedShown; ++index) {
                const uint32_t words[3] = {4, index, 0};
                std::string value;
                if (Ask(device, q.command, q.selectorWords, words, &value))
                    answers.push_back({Label(q, words), "value " + std::to_string(index), value});
            }
        }
    }
    return answers;
}

// Words before a bad field are already stored when this returns false, so the array is usable only
// after true.
bool ParseFeatureWords(const std::string& text, uint32_t (&words)[8])
{
    size_t at = 0;
    for (int i = 0; i < 8; ++i) {
        // The first seven fields must end at a comma; the eighth takes all the text that is left.
        size_t end = i < 7 ? text.find(',', at) : text.size();
        uint64_t value = 0;
        // The missing comma is tested first, before end is used for a length. The value is held in
        // 64 bits so that 4294967296 is refused instead of wrapping to 0.
        if (end == std::string::npos || !ParseNumber(text.substr(at, end - at), &value) || value > 0xFFFFFFFFu)
            return false;
        words[i] = static_cast<uint32_t>(value);
        // After a comma that ends the text, this equals text.size(), which substr accepts as an
        // empty field.
        at = end + 1;
    }
    return true;
}

// With words[0] = 0x60 and words[1] = 1 the result is the two names of kFeatureBits, for bits 5
// and 6, and then "word 1 bit 0".
std::vector<AnnouncedFeature> AnnouncedFeatures(const uint32_t (&words)[8])
{
    std::vector<AnnouncedFeature> features;
    for (unsigned w = 0; w < 8; ++w) {
        for (unsigned bit = 0; bit < 32; ++bit) {
            uint32_t mask = 1u << bit;
            if (!(words[w] & mask)) continue;
            const char* known = nullptr;
            for (const FeatureBit& f : kFeatureBits)
                if (f.word == w && f.bit == mask) known = f.name;
            features.push_back({w, bit, known ? known : "word " + std::to_string(w) + " bit " + std::to_string(bit)});
        }
    }
    return features;
}

std::vector<std::string> FeatureNames(const uint32_t (&words)[8])
{
    std::vector<std::string> names;
    for (AnnouncedFeature& f : AnnouncedFeatures(words)) names.push_back(std::move(f.name));
    return names;
}

FeatureWords ReadFeatureWords(const Device& device)
{
    FeatureWords f;
    const uint32_t none[3] = {};
    // The text is parsed only after an answer. An answer that does not parse stays in f.text with
    // known false.
    f.known = Ask(device, "GetSupportFeature", 0, none, &f.text) && ParseFeatureWords(f.text, f.words);
    return f;
}

}  // namespace kovra::host
