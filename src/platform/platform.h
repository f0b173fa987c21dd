// The one header through which the library sees the operating system: the Windows SDK on
// Windows, our own declarations elsewhere, plus what no SDK declares, the class ids and
// property keys, the platform functions, the owners and the formatter.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// mingw-w64's devicetopology.h declares three interfaces wrongly (sdk_fixes_win32.h declares
// them as the Windows SDK does) and misnames IPart::GetTopologyObject.
#define __IAudioAutoGainControl_INTERFACE_DEFINED__
#define __IAudioLoudness_INTERFACE_DEFINED__
#define __IDeviceSpecificProperty_INTERFACE_DEFINED__
#define GetTopologyObjects GetTopologyObject
#include <windows.h>
#include <winioctl.h>  // CTL_CODE, which ks.h's IOCTL_KS_PROPERTY is built with
#include <objbase.h>
#include <propidl.h>
#include <propsys.h>
#include <mmreg.h>
#include <mmdeviceapi.h>
#include <endpointvolume.h>
#include <audiopolicy.h>
#include <devicetopology.h>
#include <ks.h>
#include <ksmedia.h>
#include <audioclient.h>
#include <setupapi.h>
#include <oleauto.h>
#include <dxdiag.h>
#include <mmsystem.h>
#undef GetTopologyObjects
#include "platform/sdk_fixes_win32.h"
// mingw-w64's devicetopology.h spells the subunit interface ISubUnit; the Windows SDK and
// our own declarations spell it ISubunit.
#if defined(__ISubUnit_INTERFACE_DEFINED__) && !defined(__ISubunit_INTERFACE_DEFINED__)
using ISubunit = ISubUnit;
#endif
#else
#include "platform/sdk_types.h"
#include "platform/sdk_com.h"
#include "platform/sdk_media.h"
#include "platform/sdk_audio.h"
#include "platform/sdk_topology.h"
#include "platform/sdk_audioclient.h"
#include "platform/sdk_setupapi.h"
#include "platform/sdk_dxdiag.h"
#include "platform/sdk_mmsystem.h"
#endif

#include "platform/interface_id.h"
#include "platform/dxdiag_ids.h"
#include "platform/own_interfaces.h"
#include "platform/wide.h"
#include "platform/guid_text.h"
#include "platform/ids.h"
#include "platform/api.h"
#include "platform/owners.h"
#include "platform/format.h"
