#include "kovra.h"

// Kept in the export table for hosts that call it; there is nothing for it to do.
extern "C" void KOVRA_CALL DirectShowNotifyProc(void) {}
