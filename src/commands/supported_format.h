// What the host asks IsSupportFormat about: a PCM format of an endpoint.
#pragma once
#include "kovra.h"

namespace kovra {

// What the host asks about (the 8 bytes behind IsSupportFormat's argument).
using tFormatQuery = KovraFormatQuery;
static_assert(sizeof(tFormatQuery) == 8, "the host passes 8 bytes");

}  // namespace kovra
