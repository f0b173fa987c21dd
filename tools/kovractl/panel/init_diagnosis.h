// Why KovraInit refused, in words a page can show: the system components the library needs
// at initialisation, each asked for as the library asks for it.
#pragma once
#include <string>

#include "json_words.h"

namespace kovractl::panel {

// On Windows, call on the thread that called KovraInit. {"summary": "...", "checks":
// [{"component": "policy configuration", "classId": "{...}", "hresult": "0x80040154",
// "meaning": "class not registered", "ok": false}, ...]}; over the simulated system the
// summary names the machine description, which the library reports on standard error.
Json DiagnoseInitFailure(bool simulated);

}  // namespace kovractl::panel
