// The driver's features of one device as a host shows them: the eight feature words and the
// features their bits announce, and the value of every feature command that answers for the
// device (each read a probe: the listing shows what answers).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/device.h"

namespace kovra::host {

struct FeatureWords {
    bool known = false;  // GetSupportFeature answered eight words
    std::string text;    // its answer, "%u,%u,%u,%u,%u,%u,%u,%u"
    uint32_t words[8] = {};
};
FeatureWords ReadFeatureWords(const Device& device);
// The eight words of "%u,%u,%u,%u,%u,%u,%u,%u"; false when the text is not that.
bool ParseFeatureWords(const std::string& text, uint32_t (&words)[8]);
// The features the set bits announce, by name ("word W bit B" for a bit no name is given).
std::vector<std::string> FeatureNames(const uint32_t (&words)[8]);
// The same with the word and bit (0 to 31) of each, in word and bit order.
struct AnnouncedFeature {
    unsigned word, bit;
    std::string name;
};
std::vector<AnnouncedFeature> AnnouncedFeatures(const uint32_t (&words)[8]);

// The driver's feature commands as hosts read and set them, one row a read, in the order
// hosts list them: the selector (0 words: no argument; 1: one word; 3: operation, index and
// kind), what the answer means, which hosts list the row, an answer of `rawWords` 32-bit words
// rather than text, and, for a row a host may set, its value's kind and range.
enum FeatureListing : unsigned { kListedByTool = 1, kListedByPanel = 2, kListedByBoth = 3 };
struct FeatureCommand {
    enum class Value { None, Word, Real };
    const char* command;
    unsigned selectorWords;
    uint32_t selector[3];
    const char* meaning;
    unsigned listing;
    unsigned rawWords = 0;
    Value value = Value::None;
    double low = 0, high = 0;
    bool Settable() const { return value != Value::None; }
};
std::span<const FeatureCommand> FeatureCommands();

struct FeatureValue {
    std::string label;  // the command, with its selector ("HPAmplifierControl[1]")
    std::string meaning;
    std::string value;  // the answer's text
};
// Every feature command that answers for the device, in table order; after a count of
// indexed values, the first of them.
std::vector<FeatureValue> ReadFeatureValues(const Device& device);

}  // namespace kovra::host
