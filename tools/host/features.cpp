#include "host/features.h"

#include <cstdlib>

#include "host/arguments.h"

namespace kovra::host {
namespace {

// The bits of the feature words whose meaning the host gives them; every other set bit is
// shown by its position.
struct FeatureBit {
    unsigned word;
    uint32_t bit;
    const char* name;
};
const FeatureBit kFeatureBits[] = {
    {0, 0x20, "surround 7.1 on headphones"},
    {0, 0x40, "surround 7.1 on speakers, DTS interactive on digital outputs"},
};

// How a command's argument is formed.
enum class Selector { None, Word, Operation };

struct Query {
    const char* command;
    Selector selector;
    uint32_t words[3];  // the selector word, or operation, index and kind
    const char* meaning;
};

constexpr uint32_t kAll = 0xFFFFFFFFu;

// Every read of the feature commands, in table order; those that do not answer for a device
// are left out of its listing.
const Query kQueries[] = {
    {"SoraiSurround71Control", Selector::None, {}, "surround 7.1 mode"},
    {"IsSupportSoraiSurround71", Selector::Word, {0}, "surround 7.1 supported"},
    {"DTSInteractiveControl", Selector::None, {}, "DTS interactive mode"},
    {"IsSupportDTSInteractive", Selector::Word, {0}, "DTS interactive supported"},
    {"AmplifierControl", Selector::None, {}, "amplifier level (dB)"},
    {"HWEQBassControl", Selector::None, {}, "bass (dB)"},
    {"HWEQTrebleControl", Selector::None, {}, "treble (dB)"},
    {"BoostControl", Selector::Word, {0}, "boost (dB)"},
    {"AGCControl", Selector::None, {}, "automatic gain control"},
    {"EXControl", Selector::None, {}, "EX switch (hook)"},
    {"GFSControl", Selector::None, {}, "GFS switch (hook)"},
    {"IsShareADC", Selector::None, {}, "ADC shared with other inputs"},
    {"ADCSelectorControl", Selector::None, {}, "ADC selects this input"},
    {"HPAmplifierControl", Selector::Word, {0}, "headphone amplifier"},
    {"HPAmplifierControl", Selector::Word, {1}, "headphone amplifier maximum"},
    {"HPAmplifierControl", Selector::Word, {2}, "headphone amplifier minimum"},
    {"HPAmplifierControl", Selector::Word, {3}, "headphone amplifier step"},
    {"DeviceSpecificControl", Selector::Word, {0}, "device-specific value"},
    {"DeviceSpecificControl", Selector::Word, {1}, "device-specific maximum"},
    {"DeviceSpecificControl", Selector::Word, {2}, "device-specific minimum"},
    {"OutputTerminalTypeControl", Selector::Word, {0}, "output terminal type"},
    {"OutputTerminalTypeControl", Selector::Word, {1}, "output terminal types offered"},
    {"OutputTerminalTypeControl", Selector::Word, {2}, "output terminal types 1-3 (mask)"},
    {"MixWithWaveControl", Selector::None, {}, "mix with wave"},
    {"RecordingPreviewControl", Selector::None, {}, "recording preview"},
    {"HWENCControl", Selector::None, {}, "hardware encoder"},
    {"ThirdPartyFeatureControl", Selector::Operation, {1, 0, 0}, "third-party feature identity"},
    {"ThirdPartyFeatureControl", Selector::Operation, {2, 0, 0}, "third-party feature values"},
    {"VirtualSurroundEffectControl", Selector::Operation, {1, 0, 0}, "virtual surround identity"},
    {"VirtualSurroundEffectControl", Selector::Operation, {4, kAll, 0}, "virtual surround"},
    {"VirtualSurroundEffectControl", Selector::Operation, {2, 0, 0}, "virtual surround values"},
};

// The indexed values listed after a count answer (op 2), at most this many.
constexpr uint32_t kIndexedShown = 16;

// One get; true with the text when it answered 0.
bool Ask(const Device& device, const char* command, Selector selector, const uint32_t (&words)[3], std::string* text)
{
    struct Words {
        uint32_t w[3];
    };
    Indirect<Words> indirect(Words{{words[0], words[1], words[2]}});
    // Every read is a probe: the listing shows what answers.
    const Reply reply = device.Probe(command, selector == Selector::None ? 0 : indirect.Argument());
    if (!reply.Ok()) return false;
    *text = reply.Text();
    return true;
}

std::string Label(const Query& q, const uint32_t (&words)[3])
{
    std::string label = q.command;
    if (q.selector == Selector::Word) label += "[" + std::to_string(words[0]) + "]";
    if (q.selector == Selector::Operation) {
        auto word = [](uint32_t w) { return w == kAll ? std::string("all") : std::to_string(w); };
        label += "[" + word(words[0]) + "," + word(words[1]) + "]";
    }
    return label;
}

}  // namespace

std::vector<FeatureValue> ReadFeatureValues(const Device& device)
{
    std::vector<FeatureValue> answers;
    for (const Query& q : kQueries) {
        std::string text;
        if (!Ask(device, q.command, q.selector, q.words, &text)) continue;
        answers.push_back({Label(q, q.words), q.meaning, text});
        // A count of indexed values: list them (as integers; the host knows which are floats).
        if (q.selector == Selector::Operation && q.words[0] == 2) {
            uint32_t count = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
            for (uint32_t index = 0; index < count && index < kIndexedShown; ++index) {
                const uint32_t words[3] = {4, index, 0};
                std::string value;
                if (Ask(device, q.command, q.selector, words, &value))
                    answers.push_back({Label(q, words), "value " + std::to_string(index), value});
            }
        }
    }
    return answers;
}

bool ParseFeatureWords(const std::string& text, uint32_t (&words)[8])
{
    size_t at = 0;
    for (int i = 0; i < 8; ++i) {
        size_t end = i < 7 ? text.find(',', at) : text.size();
        uint64_t value = 0;
        if (end == std::string::npos || !ParseNumber(text.substr(at, end - at), &value) || value > 0xFFFFFFFFu)
            return false;
        words[i] = static_cast<uint32_t>(value);
        at = end + 1;
    }
    return true;
}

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
    f.known = Ask(device, "GetSupportFeature", Selector::None, none, &f.text) && ParseFeatureWords(f.text, f.words);
    return f;
}

}  // namespace kovra::host
