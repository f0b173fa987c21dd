/* kovra: audio-device configuration library for a sound-hardware vendor's control panel.
 *
 * The host loads the library, calls KovraInit (or KovraInitWithGUID), optionally
 * RegisterCallbackFunction and EnableLogFile, builds the device lists with
 * CreateDeviceList, learns the devices with GetDeviceCount and GetDeviceById, reads and
 * writes settings with PropertyControl, and calls KovraUnInit at the end. All functions
 * return an unsigned 32-bit result code (KOVRA_* below) unless noted. Text is UTF-16. */
#ifndef KOVRA_H
#define KOVRA_H

#include <stdint.h>

#ifdef _WIN32
#include <wchar.h>
typedef wchar_t KovraChar;
#define KOVRA_CALL __stdcall
#else
#ifdef __cplusplus
typedef char16_t KovraChar;
#else
#include <uchar.h>
typedef char16_t KovraChar;
#endif
#define KOVRA_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What GetDeviceById fills and every device-related export takes back. */
typedef struct tDeviceIdentifier {
    uint32_t Id;       /* position among the kept devices of its list, from 0 */
    uint32_t Type;     /* device type code of the endpoint's jack */
    uint32_t DataFlow; /* 0 render, 1 capture */
    uint32_t State;    /* 1 active, 2 disabled, 8 unplugged */
} tDeviceIdentifier;

/* Result codes. */
#define KOVRA_OK 0x00000000u
#define KOVRA_LIST_EMPTY 0x00000001u          /* GetDeviceById: the list is empty */
#define KOVRA_ENUM_NOT_STARTED 0x00000001u    /* CreateDeviceList: enumeration did not start */
#define KOVRA_NO_DEVICE 0x00000002u           /* GetDeviceById: no device with that id */
#define KOVRA_ENUM_FAILED 0x00000002u         /* CreateDeviceList: endpoint enumeration failed */
#define KOVRA_NOT_FOUND 0x00010001u           /* no such device, or a needed platform query failed */
#define KOVRA_NULL_ARGUMENT 0x00010002u       /* a required pointer is null */
#define KOVRA_WRITE_FAILED 0x00010003u        /* writing the value failed */
#define KOVRA_READ_FAILED 0x00010004u         /* reading the value failed */
#define KOVRA_INIT_FAILED 0x00020001u         /* initialisation failed or was refused; log file not opened */
#define KOVRA_RENDER_LIST_EMPTY 0x00020003u
#define KOVRA_CAPTURE_LIST_EMPTY 0x00020004u
#define KOVRA_UNSUPPORTED 0xFFFFFFFFu         /* unknown name, or not supported */

/* The host's event callback: data flow, device id, control kind, event. */
typedef void(KOVRA_CALL* KovraCallback)(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event);

/* The exports, with their ordinals. */
uint32_t KOVRA_CALL KovraInit(void);                                                             /* 1 */
uint32_t KOVRA_CALL GetDeviceById(uint32_t dataFlow, uint32_t id, tDeviceIdentifier* device);    /* 2 */
uint32_t KOVRA_CALL PropertyControl(const tDeviceIdentifier* device, const KovraChar* name,
                                    KovraChar** buffer, uint64_t argument, uint8_t set);         /* 3 */
uint32_t KOVRA_CALL RegisterCallbackFunction(KovraCallback callback, void* context);            /* 4 */
uint32_t KOVRA_CALL GetDeviceCount(uint32_t dataFlow, uint32_t* count);                         /* 5 */
uint32_t KOVRA_CALL CreateDeviceList(void);                                                      /* 6 */
uint32_t KOVRA_CALL PlayTestSound(const KovraChar* wavePath, uint32_t channelMask,
                                  const tDeviceIdentifier* device);                              /* 7 */
uint32_t KOVRA_CALL PlayTestSoundLoop(const KovraChar* wavePath, uint32_t channelMask,
                                      const tDeviceIdentifier* device, uint32_t loopCount);      /* 8 */
uint32_t KOVRA_CALL ShowAsioPanel(const void* asioClassId);                                      /* 9 */
uint32_t KOVRA_CALL StopTestSound(void);                                                         /* 10 */
uint32_t KOVRA_CALL CloseTestSound(void);                                                        /* 11 */
uint32_t KOVRA_CALL StopListen2Device(const tDeviceIdentifier* device);                          /* 12 */
uint32_t KOVRA_CALL RunListen2Device(const tDeviceIdentifier* device);                           /* 13 */
void KOVRA_CALL DirectShowNotifyProc(void);                                                      /* 14 */
uint32_t KOVRA_CALL KovraUnInit(void);                                                           /* 15 */
uint32_t KOVRA_CALL KovraInitWithGUID(const void* deviceInterfaceClass);                         /* 16 */
uint32_t KOVRA_CALL EnableLogFile(uint32_t enable, const KovraChar* path);                      /* 17 */

#ifdef __cplusplus
}
#endif

#endif /* KOVRA_H */
