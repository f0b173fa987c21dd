// One JSON document on one line, written straight into a string: the trace's records. Keys
// are plain ASCII literals; text values are escaped, host text (UTF-16) becomes UTF-8 with
// a lone surrogate written as U+FFFD, so every line parses.
//
//   JsonLine line;
//   line.Open().Field("export", "GetDeviceCount").Key("inputs").Open().Field("dataFlow", 0u).Close().Close();
//   line.Text() == R"({"export":"GetDeviceCount","inputs":{"dataFlow":0}})"
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include "platform/platform.h"

namespace kovra::trace {

class JsonLine {
public:
    JsonLine() { text_.reserve(512); }

    JsonLine& Open();   // {
    JsonLine& Close();  // }
    JsonLine& Key(const char* key);
    JsonLine& String(std::string_view utf8);
    // Host text up to its terminator or `maxUnits` units.
    JsonLine& Wide(const WCHAR* text, size_t maxUnits);
    JsonLine& Unsigned(uint64_t value);
    JsonLine& Signed(int64_t value);
    JsonLine& Real(double value);
    JsonLine& Bool(bool value);
    JsonLine& Null();
    // "0x%08x", as the command line and the panel write a code without a name.
    JsonLine& CodeText(uint32_t code);
    // Lower-case hex digits of `count` bytes, two per byte.
    JsonLine& Hex(const void* bytes, size_t count);
    JsonLine& Guid(const GUID& guid);

    JsonLine& Field(const char* key, const char* value) { return Key(key).String(value); }
    JsonLine& Field(const char* key, uint32_t value) { return Key(key).Unsigned(value); }
    JsonLine& Field(const char* key, uint64_t value) { return Key(key).Unsigned(value); }
    JsonLine& Field(const char* key, bool value) { return Key(key).Bool(value); }

    const std::string& Text() const { return text_; }
    void Clear();

private:
    void Separate();

    std::string text_;
    // Whether the object open at each depth has a member yet.
    bool hasMember_[16] = {};
    size_t depth_ = 0;
    bool afterKey_ = false;
};

}  // namespace kovra::trace
