/*
 * Lists ASIO drivers as pairs of name and class id, taken from the simulation's exports or the
 * Windows driver list, and turns a class id's text back into bytes.
 */
#include "host/asio.h"

#include <cstring>

#include "host/words.h"
#include "platform/guid_text.h"
#include "platform/wide.h"
#ifdef _WIN32
#include "media/asio_driver_list.h"
#endif

namespace kovra::host {

std::vector<AsioDriver> AsioDrivers(const Exports& kovra, bool simulated)
{
    std::vector<AsioDriver> drivers;
    if (simulated) {
        const uint32_t count = kovra.KovraSimAsioDriverCount();
        for (uint32_t i = 0; i < count; ++i) {
            char name[256] = {}, id[64] = {};
            // A driver whose call returns anything but 0 is left out, so the list can be shorter
            // than count.
            if (kovra.KovraSimAsioDriver(i, name, sizeof name, id, sizeof id) == 0) drivers.push_back({name, id});
        }
        return drivers;
    }
#ifdef _WIN32
    kovra::AsioDriverList list;
    for (const kovra::AsioDriverEntry& e : list.Entries())
        drivers.push_back({Narrow(reinterpret_cast<const KovraChar*>(e.description.c_str())), platform::GuidText(e.classId)});
#endif
    return drivers;
}

bool ParseClassId(const std::string& text, uint8_t out[16])
{
    GUID id{};
    // On false, out has not been touched.
    if (!platform::ParseGuidText(text, &id)) return false;
    std::memcpy(out, &id, 16);
    return true;
}

}  // namespace kovra::host
