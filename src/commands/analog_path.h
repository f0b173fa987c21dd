// The selector of the analog-path (AA) commands of a render device: which entry of its
// AAPath a GetAA...Ex or AA...ControlEx command means.
#pragma once
#include "kovra.h"

namespace kovra {

// What the argument of the Ex commands points to (the argument is the address of a pointer
// to it): InputType, e.g. 2 microphone; OutputType, e.g. 1 speaker; Channel, 0-based or
// 0xFFFFFFFF for the master, read only by AAVolumeControlEx and AAVolumeScalarControlEx.
using tAAPathSelector = KovraAAPathSelector;

}  // namespace kovra
