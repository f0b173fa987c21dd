// Removing what identifies one machine from the ids of a capture.
#pragma once
#include <map>
#include <string>

namespace kovra::capture {

// Replaces the instance-specific segments of device ids and paths (the instance part of a
// PnP id such as "4&2f1a6a5a&0&0001", USB serial numbers, endpoint GUIDs) with stable
// placeholders. The same segment gets the same placeholder everywhere in one capture, so
// ids that name each other still do.
class Redactor {
public:
    std::string Id(const std::string& text);

private:
    std::string Placeholder(const std::string& segment, const char* kind);
    std::map<std::string, std::string> seen_;
    int next_ = 0;
};

}  // namespace kovra::capture
