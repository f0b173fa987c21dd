// --state FILE: a simulated machine kept between runs. Before the verb the library is loaded
// on FILE when it exists (as --machine FILE would), on the default machine otherwise; after
// the verb the simulated machine, as the verb left it, is written back to FILE through the
// library's KovraSimSaveMachine.
#pragma once
#include <string>

#include "library_loader.h"

namespace kovractl {

struct StateFile {
    std::string file;
    bool machineGiven = false;  // --machine too: one of them names the machine

    // Loads the library on the kept machine; false after a usage error (exit 2): --machine
    // with --state, or a library without a simulated machine to keep.
    bool Before(KovraLibrary& kovra, const std::string& libPath, bool json);
    // Writes the machine back unless the verb was a usage error or the machine could not be
    // loaded; the exit status: the verb's, or 1 when FILE cannot be written.
    int After(KovraLibrary& kovra, int status);
};

}  // namespace kovractl
