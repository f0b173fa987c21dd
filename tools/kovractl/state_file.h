// --state FILE: a simulated machine kept between runs. The verb runs on FILE when it exists
// (the library builds it through KovraSimLoadMachine, as --machine FILE would), on the
// default machine otherwise; after the verb the machine as the verb left it is captured by
// the library (KovraSimCaptureMachine) and written back to FILE.
#pragma once
#include <string>

#include "library_loader.h"

namespace kovractl {

struct StateFile {
    std::string file;
    bool machineGiven = false;  // --machine too: one of them names the machine

    // Names the machine the verb starts on; false after a usage error (exit 2): --machine
    // with --state.
    bool Before(bool json);
    // Writes the machine back unless the verb was a usage error or its machine was never
    // loaded (writing an empty machine would lose the file the user keeps); the exit status:
    // the verb's, or 1 when FILE cannot be written.
    int After(KovraLibrary& kovra, bool machineLoaded, int status);
};

}  // namespace kovractl
