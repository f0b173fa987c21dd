// One library instance and one panel API over the default simulated machine, shared by the
// panel tests (the library keeps process-wide state, as it does in a host).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "panel_api.h"

namespace kovractl::panel {

class PanelEnvironment : public ::testing::Environment {
public:
    static constexpr uint16_t kPort = 8123;
    static inline const std::string kToken = "00112233445566778899aabbccddeeff";

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(LoadKovra("", &library, &error)) << error;
        ASSERT_TRUE(library.simulated);
        work = std::filesystem::temp_directory_path() / ("kovra-panel-test-" + std::to_string(::getpid()));
        api = std::make_unique<PanelApi>(library, work.string());
        api->Allow(kPort, kToken);
        ASSERT_TRUE(api->Start());
    }
    void TearDown() override
    {
        api.reset();
        UnloadKovra(&library);
    }

    static inline KovraLibrary library;
    static inline std::unique_ptr<PanelApi> api;
    static inline std::filesystem::path work;
};

// A request as the panel's page sends it: its Host, its token, a JSON body.
inline HttpRequestView PageRequest(const std::string& method, const std::string& target, const std::string& body = {})
{
    HttpRequestView r;
    r.method = method;
    r.target = target;
    r.host = "127.0.0.1:" + std::to_string(PanelEnvironment::kPort);
    r.token = PanelEnvironment::kToken;
    r.body = body;
    return r;
}

struct Answered {
    unsigned status;
    Json document;
};

inline Answered Ask(const HttpRequestView& request)
{
    HttpAnswer a = PanelEnvironment::api->Serve(request);
    Json doc = Json::parse(a.body, nullptr, false);
    return {a.status, doc};
}
inline Answered Ask(const std::string& method, const std::string& target, const std::string& body = {})
{
    return Ask(PageRequest(method, target, body));
}

}  // namespace kovractl::panel
