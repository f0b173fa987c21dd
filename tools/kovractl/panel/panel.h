// kovractl panel [--port N] [--open]: the library's whole use on one page in the browser.
#pragma once

#include "library_loader.h"

namespace kovractl {

struct Options;

// Starts the library, serves the panel on 127.0.0.1 (the port the system chooses unless
// --port names one), prints its URL with the run's token, opens it in the browser with
// --open, and serves until interrupted.
int RunPanel(KovraLibrary& kovra, const Options& options);

}  // namespace kovractl
