// Removing what could point to one customer from a capture: the identifiers of one machine
// (endpoint GUIDs, the instance parts of device ids, serial numbers) and the names of
// people and computers in paths.
#pragma once
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kovra::capture {

// One mapping from identifiers to placeholders for a whole file: the same identifier gets
// the same placeholder wherever it stands (compared ignoring ASCII case, as Windows compares
// ids), so ids that name each other still do and the file loads and answers as before. The
// mapping can be kept and applied to another file later (a trace, a log of the same
// machine), so that the two still name the same things. It holds the originals: it is for
// the one who redacts, never for the file.
class Redactor {
public:
    Redactor() = default;
    // A redactor that goes on from a mapping another one gave (Mapping()).
    static Redactor FromMapping(const nlohmann::json& mapping);

    // Learns the identifiers of a machine file: the GUIDs of its endpoints' ids, the
    // instance segments and serial numbers in its device ids and paths (adapters' device
    // ids, endpoints' unique ids and symbolic links, device interface paths, device instance
    // ids), and user and computer names in any path of the file.
    void Learn(const nlohmann::json& machine);
    // Learns the identifiers of one device id or path.
    void LearnId(const std::string& text);
    // Learns user and computer names in a text ("C:\Users\NAME\...", "\\COMPUTER\share").
    void LearnNames(const std::string& text);

    // Replaces every identifier learned so far where it stands as a word of its own (not
    // inside a longer run of letters, digits, '_', '&' or '-'), in a text or in every text
    // (values and keys) of a JSON value.
    std::string Apply(const std::string& text) const;
    void Apply(nlohmann::json* value) const;

    // Learns `text` as a device id and gives it redacted.
    std::string Id(const std::string& text);

    // The mapping so far: {"identifier": "placeholder", ...}, identifiers in lower case.
    nlohmann::json Mapping() const;

private:
    void Learn(const std::string& identifier, const char* kind);
    std::map<std::string, std::string> seen_;  // lower-cased identifier -> placeholder
    int next_ = 0;
};

// Redacts a machine file in place and gives the mapping it used (Redactor::Mapping).
nlohmann::json RedactMachine(nlohmann::json* machine);

}  // namespace kovra::capture
