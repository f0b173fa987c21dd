/* A complete host in plain C against kovra.h alone: initialise, list both device lists
 * with names, read and set one volume and one effect parameter, read the driver's feature
 * words, flip a driver switch, print what reaches the callback, tear down. */
#include <stdio.h>
#include <string.h>

#include "kovra.h"

static const char* const kPhases[] = {"KovraInit", "CreateDeviceList", "PropertyControl"};
static volatile int g_phase; /* where the host is, for the callback's line */

/* May run on any thread: print and return, never call the library from here. */
static void KOVRA_CALL OnEvent(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event)
{
    printf("  event during %s: kind %u, flow 0x%x, device 0x%x, event %u\n", kPhases[g_phase], controlKind,
           dataFlow, deviceId, event);
    fflush(stdout);
}

/* UTF-16 to ASCII for the console ('?' for the rest). */
static const char* Narrow(const KovraChar* text, char* out, size_t size)
{
    size_t i = 0;
    for (; text[i] && i + 1 < size; ++i) out[i] = text[i] < 0x80 ? (char)text[i] : '?';
    out[i] = 0;
    return out;
}

/* One PropertyControl call on the host's buffer. */
static uint32_t Property(const tDeviceIdentifier* device, const KovraChar* name, KovraChar* text,
                         uint64_t argument, uint8_t flag)
{
    KovraChar* buffer = text;
    return PropertyControl(device, name, &buffer, argument, flag);
}

int main(void)
{
    KovraBuffer reply; /* the buffer PropertyControl writes: 1024 bytes, aligned for 32-bit values */
    KovraChar* text = reply.text;
    char line[KOVRA_BUFFER_UNITS];
    tDeviceIdentifier speaker;
    int haveSpeaker = 0;
    uint32_t flow, id, count, rc;

    g_phase = 0;
    RegisterCallbackFunction(OnEvent, NULL); /* the context is never passed back */
    rc = KovraInit();
    if (rc != KOVRA_OK) {
        printf("KovraInit refused (0x%08X): initialisation failed or was refused; on a system without a "
               "policy-configuration class the library cannot run\n", rc);
        KovraUnInit();
        return 1;
    }
    g_phase = 1;
    rc = CreateDeviceList();
    g_phase = 2;
    printf("CreateDeviceList: 0x%08X\n", rc);

    for (flow = KOVRA_RENDER; flow <= KOVRA_CAPTURE; ++flow) {
        GetDeviceCount(flow, &count);
        for (id = 0; id < count; ++id) {
            tDeviceIdentifier device;
            if (GetDeviceById(flow, id, &device) != KOVRA_OK) continue;
            rc = Property(&device, KOVRA_TEXT("GetDeviceFriendlyName"), text, KOVRA_NO_ARGUMENT, KOVRA_FLAG_GET);
            printf("%s:%u type %u state %u  %s\n", flow == KOVRA_RENDER ? "render" : "capture", id, device.Type,
                   device.State, rc == KOVRA_OK ? Narrow(text, line, sizeof line) : "(no name)");
            if (flow == KOVRA_RENDER && device.State == KOVRA_STATE_ACTIVE && !haveSpeaker) {
                speaker = device;
                haveSpeaker = 1;
            }
        }
    }

    if (haveSpeaker) {
        uint32_t channel = KOVRA_MASTER_CHANNEL;
        KovraU32Pointer selector = &channel;
        float level = -10.0f;

        rc = Property(&speaker, KOVRA_TEXT("VolumeControl"), text, KOVRA_ARGUMENT(selector), KOVRA_FLAG_GET);
        printf("master level: %s dB (0x%08X)\n", Narrow(text, line, sizeof line), rc);
        memcpy(text, &level, sizeof level); /* a set reads the float from the first 4 bytes */
        rc = Property(&speaker, KOVRA_TEXT("VolumeControl"), text, KOVRA_ARGUMENT(selector), KOVRA_FLAG_SET);
        printf("set -10 dB: 0x%08X\n", rc);
        rc = Property(&speaker, KOVRA_TEXT("VolumeControl"), text, KOVRA_ARGUMENT(selector), KOVRA_FLAG_GET);
        printf("master level now: %s dB (0x%08X)\n", Narrow(text, line, sizeof line), rc);

        /* An effect parameter: a u32 in the first four bytes, no argument. */
        channel = 8;
        memcpy(text, &channel, sizeof channel);
        rc = Property(&speaker, KOVRA_TEXT("EQ_Slider1"), text, KOVRA_NO_ARGUMENT, KOVRA_FLAG_SET);
        printf("set EQ_Slider1 8: 0x%08X\n", rc);
        rc = Property(&speaker, KOVRA_TEXT("EQ_Slider1"), text, KOVRA_NO_ARGUMENT, KOVRA_FLAG_GET);
        printf("EQ_Slider1 now: %s (0x%08X)\n", Narrow(text, line, sizeof line), rc);

        rc = Property(&speaker, KOVRA_TEXT("GetSupportFeature"), text, KOVRA_NO_ARGUMENT, KOVRA_FLAG_GET);
        printf("feature words: %s (0x%08X)\n", Narrow(text, line, sizeof line), rc);

        /* A driver switch: its set reports itself to the callback on this thread. */
        {
            uint32_t on = 1;
            memcpy(text, &on, sizeof on);
        }
        rc = Property(&speaker, KOVRA_TEXT("EXControl"), text, KOVRA_NO_ARGUMENT, KOVRA_FLAG_SET);
        printf("EXControl on: 0x%08X\n", rc);
    }

    rc = KovraUnInit();
    printf("KovraUnInit: 0x%08X\n", rc);
    return 0;
}
