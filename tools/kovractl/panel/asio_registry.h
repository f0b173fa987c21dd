// The ASIO drivers installed on a Windows machine, as hosts find them: one subkey of
// HKEY_LOCAL_MACHINE\SOFTWARE\ASIO per driver, its name the key's, its class id the "CLSID"
// value. Elsewhere (the simulated machine lists its own through the library) none.
#pragma once
#include <string>
#include <vector>

namespace kovractl::panel {

struct AsioEntry {
    std::string name;     // UTF-8
    std::string classId;  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
};

std::vector<AsioEntry> InstalledAsioDrivers();

}  // namespace kovractl::panel
