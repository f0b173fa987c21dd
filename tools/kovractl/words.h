// kovractl's and the panel's names for the one vocabulary of words (host/words.h).
#pragma once
#include "host/words.h"

namespace kovractl {

using kovra::host::Json;
using kovra::host::CodeWords;
using kovra::host::DescribeCode;
using kovra::host::CodeName;
using kovra::host::ResultJson;
using kovra::host::FlowName;
using kovra::host::DeviceTypeName;
using kovra::host::DeviceStateName;
using kovra::host::ControlKindName;
using kovra::host::EventName;
using kovra::host::DescribeEvent;
using kovra::host::EventJson;
using kovra::host::KovraString;
using kovra::host::Narrow;
using kovra::host::KovraText;

}  // namespace kovractl
