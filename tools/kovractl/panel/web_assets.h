// The panel's page: its files, compiled into the program (see embed_assets.cmake).
#pragma once
#include <cstddef>
#include <string_view>

namespace kovractl::panel {

struct WebAsset {
    const char* path;         // "/index.html"
    const char* contentType;  // "text/html; charset=utf-8"
    const unsigned char* data;
    size_t size;
};

extern const WebAsset kWebAssets[];
extern const unsigned kWebAssetCount;

// The file served at `path` ("/" is "/index.html"); null when there is none.
inline const WebAsset* FindWebAsset(std::string_view path)
{
    if (path == "/") path = "/index.html";
    for (unsigned i = 0; i < kWebAssetCount; ++i)
        if (path == kWebAssets[i].path) return &kWebAssets[i];
    return nullptr;
}

}  // namespace kovractl::panel
