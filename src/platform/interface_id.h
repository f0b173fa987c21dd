// Interface ids bound to interface types, so that code asks for an interface by its type:
//   ptr->QueryInterface(platform::IidOf<IMMEndpoint>(), ...)
// On Windows the SDK's __uuidof carries the ids and KOVRA_INTERFACE_ID feeds the same
// mechanism for interfaces no SDK declares; elsewhere the ids live in a trait.
#pragma once

#ifdef _WIN32
#include <windows.h>

namespace platform {
template <class T>
inline const GUID& IidOf()
{
    return __uuidof(T);
}
}  // namespace platform

#define KOVRA_INTERFACE_ID(T, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7) \
    __CRT_UUID_DECL(T, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7)

#else
#include "platform/sdk_types.h"

namespace platform {
template <class T>
struct InterfaceId;

template <class T>
inline const GUID& IidOf()
{
    return InterfaceId<T>::value;
}
}  // namespace platform

#define KOVRA_INTERFACE_ID(T, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7)        \
    namespace platform {                                                         \
    template <>                                                                  \
    struct InterfaceId<T> {                                                      \
        static constexpr GUID value{d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}}; \
    };                                                                           \
    }

#endif
