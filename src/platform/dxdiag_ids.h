// Interface ids of the DirectX diagnostics interfaces. mingw-w64's <dxdiag.h> declares the
// interfaces but binds no ids to their types, so both builds bind them here.
#pragma once
#include "platform/interface_id.h"

KOVRA_INTERFACE_ID(IDxDiagProvider, 0x9c6b4cb0, 0x23f8, 0x49cc, 0xa3, 0xed, 0x45, 0xa5, 0x50, 0x00, 0xa6, 0xd2)
KOVRA_INTERFACE_ID(IDxDiagContainer, 0x7d0f462f, 0x4064, 0x4862, 0xbc, 0x7f, 0x93, 0x3e, 0x50, 0x58, 0xc1, 0x0f)
