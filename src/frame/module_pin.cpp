#include "frame/module_pin.h"

#include "platform/platform.h"

namespace kovra {
namespace {
// An address inside the library's image, by which the module is found.
const char kInsideTheLibrary = 0;
}  // namespace

void KeepLibraryLoaded()
{
    HMODULE module = nullptr;
    platform::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                 reinterpret_cast<LPCWSTR>(&kInsideTheLibrary), &module);
}

}  // namespace kovra
