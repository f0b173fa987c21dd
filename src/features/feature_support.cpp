/*
 * Formats integers, floats and GUIDs as text for the host's buffer, passing a null destination on
 * when the buffer pointer is missing.
 */
#include "features/feature_support.h"

namespace kovra::features {
namespace {

KovraChar* Text(KovraChar** buffer) { return buffer ? *buffer : nullptr; }

}  // namespace

void AnswerInt(KovraChar** buffer, int32_t value)
{
    WriteResultText(Text(buffer), kHostBufferUnits, WIDE("%d"), value);
}

void AnswerFloat(KovraChar** buffer, double value)
{
    WriteResultText(Text(buffer), kHostBufferUnits, WIDE("%f"), value);
}

// Prints upper-case digits, unlike the lower-case registry names of FormatFxValueName, so the
// texts differ for one GUID.
void AnswerGuid(KovraChar** buffer, const GUID& g)
{
    WriteResultText(Text(buffer), kHostBufferUnits,
                    WIDE("{%08lX-%04hX-%04hX-%02hhX%02hhX-%02hhX%02hhX%02hhX%02hhX%02hhX%02hhX}"),
                    g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                    g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

}  // namespace kovra::features
