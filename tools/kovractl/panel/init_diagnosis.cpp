/*
 * Passes the host's component diagnosis to the panel by dumping and re-parsing it.
 */
#include "init_diagnosis.h"

#include "host/diagnosis.h"

namespace kovractl::panel {

Json DiagnoseInitFailure(bool simulated) { return Json::parse(kovra::host::DiagnoseInitComponents(simulated).dump()); }

}  // namespace kovractl::panel
