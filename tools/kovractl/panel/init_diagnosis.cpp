#include "init_diagnosis.h"

#include <cstdio>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>

#include "platform/guid_text.h"
#include "platform/ids.h"
#endif

namespace kovractl::panel {

#ifdef _WIN32
namespace {

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(hr));
    return text;
}

std::string ClassText(const CLSID& id) { return platform::GuidText(id); }

const char* HresultMeaning(HRESULT hr)
{
    static const struct {
        HRESULT code;
        const char* meaning;
    } kMeanings[] = {
        {S_OK, "available"},
        {REGDB_E_CLASSNOTREG, "class not registered: this system has no such component"},
        {E_NOINTERFACE, "the class does not offer the interface"},
        {CO_E_NOTINITIALIZED, "COM is not initialised on this thread"},
        {E_ACCESSDENIED, "access denied"},
        {CLASS_E_NOAGGREGATION, "the class refuses aggregation"},
    };
    for (const auto& m : kMeanings)
        if (m.code == hr) return m.meaning;
    return "failed";
}

}  // namespace

Json DiagnoseInitFailure(bool)
{
    const struct {
        const char* component;
        const CLSID* classId;
        const char* need;
    } kComponents[] = {
        {"device enumerator", &platform::ids::CLSID_MMDeviceEnumerator,
         "the library lists the audio endpoints with it"},
        {"policy configuration", &platform::ids::CLSID_PolicyConfig,
         "the library reads and sets device formats and default devices with it; KovraInit refuses without it"},
    };
    Json checks = Json::array();
    std::string summary;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    for (const auto& c : kComponents) {
        IUnknown* object = nullptr;
        const HRESULT hr = CoCreateInstance(*c.classId, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object));
        if (object) object->Release();
        checks.push_back({{"component", c.component}, {"classId", ClassText(*c.classId)}, {"hresult", Hex(hr)},
                          {"meaning", HresultMeaning(hr)}, {"need", c.need}, {"ok", SUCCEEDED(hr)}});
        if (FAILED(hr) && summary.empty())
            summary = std::string("The system has no ") + c.component + " class (" + ClassText(*c.classId) +
                      ", CoCreateInstance answered " + Hex(hr) + ": " + HresultMeaning(hr) + "); " + c.need + ".";
    }
    if (SUCCEEDED(com)) CoUninitialize();
    if (summary.empty())
        summary = "Every system component the library asks for at initialisation answers; KovraInit refused for "
                  "another reason (a failed COM initialisation or device enumerator registration).";
    return {{"summary", summary}, {"checks", checks}};
}
#else
Json DiagnoseInitFailure(bool simulated)
{
    std::string summary = simulated ? "The simulated machine could not be started: its description (KOVRA_MACHINE, "
                                      "or --machine FILE) did not load; the library wrote why on standard error."
                                    : "KovraInit refused.";
    return {{"summary", summary}, {"checks", Json::array()}};
}
#endif

}  // namespace kovractl::panel
