/* kovra: audio-device configuration library for a sound-hardware vendor's control panel.
 *
 * Plain C; the same header for kovra.dll (Windows x64) and libkovra.so (the simulated
 * Windows audio system). Text that crosses this interface is UTF-16 (KovraChar).
 *
 * LIFECYCLE, in this order:
 *   1. RegisterCallbackFunction(callback, NULL)  optional; first, since KovraInit itself may
 *                                  already produce events. Then KovraInit() (or
 *                                  KovraInitWithGUID(&interfaceClass) to keep only the
 *                                  endpoints of one device-interface class), on the thread
 *                                  that makes every later call
 *   2. EnableLogFile(1, path)      optional (it works in any state, also before KovraInit)
 *   3. CreateDeviceList()          builds the capture list, then the render list
 *   4. GetDeviceCount(flow, &n), GetDeviceById(flow, id, &device) for id 0..n-1
 *   5. PropertyControl(&device, name, &buffer, argument, flag)   as often as needed; the
 *      test sound, listen and ASIO exports below
 *      (CreateDeviceList again rebuilds both lists; identifiers taken before may then name
 *      other devices or none)
 *   6. KovraUnInit()               always returns KOVRA_OK; the callback stays registered
 *
 * LOG AND TRACE. Two records of the library's work, independent of each other:
 *   - the log (EnableLogFile): the library's own steps as text lines, switched on by the host;
 *   - the call trace: one JSON line per export call (thread, time, the inputs decoded as the
 *     command reference describes them, the result code and its name, what a get wrote,
 *     the duration, and for a failed call the platform call that failed with its HRESULT)
 *     and per callback, after a first line with the library's version and commit, the
 *     operating system and its build, the process id and image, and the time. The host
 *     does nothing for it: it is switched on from outside, by the environment variable
 *     KOVRA_TRACE=FILE or else by the per-user registry value
 *     HKEY_CURRENT_USER\Software\kovra\Trace, "File" (REG_SZ, the file's path). The switch
 *     is read at the first export call and again at every KovraInit and KovraInitWithGUID.
 *     At 16 MiB the file moves to FILE.1 (replacing an older one) and FILE starts again.
 *
 * THREADS. The library starts no thread for its work and takes no lock. Every export runs on
 * the caller's thread; KovraInit initialises COM as a single-threaded apartment on its
 * thread, and the host makes every later call from that same thread, one at a time (never
 * two exports at once). A host with a UI thread either calls the library from the UI thread
 * or gives the library one worker thread of its own and posts every call to it. Notifications
 * arrive on other threads (see the callback below). The call trace, when it is switched on,
 * writes each record under a lock of its own, which it never holds while calling the host.
 *
 * Every function returns an unsigned 32-bit result code (KOVRA_* below) unless noted. */
#ifndef KOVRA_H
#define KOVRA_H

#include <stdint.h>

/* KovraChar is one UTF-16 code unit; KOVRA_TEXT("VolumeControl") is a literal of them. */
#ifdef _WIN32
#include <wchar.h>
typedef wchar_t KovraChar;
#define KOVRA_TEXT2(s) L##s
#define KOVRA_CALL __stdcall
#else
#ifdef __cplusplus
typedef char16_t KovraChar;
#else
#include <uchar.h>
typedef char16_t KovraChar;
#endif
#define KOVRA_TEXT2(s) u##s
#define KOVRA_CALL
#endif
#define KOVRA_TEXT(s) KOVRA_TEXT2(s)

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Devices ---------------------------------------------------------------------------- */

/* What GetDeviceById fills and every device-related export takes back. The library reads
 * only Id and DataFlow; a host may build an identifier from those two itself. */
typedef struct tDeviceIdentifier {
    uint32_t Id;       /* position among the kept devices of its list, from 0 */
    uint32_t Type;     /* device type code of the endpoint's jack */
    uint32_t DataFlow; /* KOVRA_RENDER or KOVRA_CAPTURE */
    uint32_t State;    /* KOVRA_STATE_* */
} tDeviceIdentifier;

#define KOVRA_RENDER 0u  /* data flow: playback */
#define KOVRA_CAPTURE 1u /* data flow: recording */

#define KOVRA_STATE_ACTIVE 1u
#define KOVRA_STATE_DISABLED 2u
#define KOVRA_STATE_NOT_PRESENT 4u
#define KOVRA_STATE_UNPLUGGED 8u

/* Type: the kind of the endpoint's jack. Some commands serve only some types (the
 * reference says which). */
#define KOVRA_TYPE_OTHER 0u
#define KOVRA_TYPE_SPEAKER 1u
#define KOVRA_TYPE_MICROPHONE 2u
#define KOVRA_TYPE_LINE 3u
#define KOVRA_TYPE_DIGITAL 4u /* S/PDIF or another digital interface */
#define KOVRA_TYPE_ANALOG_CONNECTOR 5u
#define KOVRA_TYPE_CD 6u
#define KOVRA_TYPE_HEADPHONES 7u
#define KOVRA_TYPE_STEREO_MIX 8u
#define KOVRA_TYPE_HDMI 9u
#define KOVRA_TYPE_DESKTOP_MICROPHONE 10u
#define KOVRA_TYPE_DIGITAL_RCA 11u /* digital capture endpoint with an RCA jack */
#define KOVRA_TYPE_SPEAKER_QUARTER_INCH 12u
#define KOVRA_TYPE_HEADSET 13u
#define KOVRA_TYPE_DESKTOP_SPEAKER 14u
#define KOVRA_TYPE_FRONT_MICROPHONE 15u
#define KOVRA_TYPE_FRONT_HEADPHONES 16u
#define KOVRA_TYPE_ECHO_SUPPRESSING_SPEAKERPHONE 17u
#define KOVRA_TYPE_SPEAKERPHONE 18u
#define KOVRA_TYPE_MICROPHONE_ARRAY 19u
#define KOVRA_TYPE_COMMUNICATION_SPEAKER 20u

/* ---- Result codes ----------------------------------------------------------------------- */

/* The same code does not always carry the same cause from one call to another; the command
 * reference (docs/commands.md, `kovractl names`) lists the codes of every PropertyControl
 * name. */
#define KOVRA_OK 0x00000000u
/* 0x00000001 means two things:
 *   PropertyControl, the DTS Ultra PC II commands: a setting could not be written, or the
 *     profile number is unknown (the record of the other profiles is still written);
 *   GetDeviceById: the list is empty; CreateDeviceList: enumeration did not start. */
#define KOVRA_NOT_WRITTEN 0x00000001u
#define KOVRA_LIST_EMPTY 0x00000001u
#define KOVRA_ENUM_NOT_STARTED 0x00000001u
/* 0x00000002 means two things:
 *   PropertyControl: no such device (data flow not 0 or 1, empty list, no device with that
 *     id) for most commands; for an effect parameter the device has no interface record (a
 *     disabled endpoint: active and unplugged endpoints keep theirs and answer normally);
 *     for the DTS Ultra PC II settings the stored setting could not be read;
 *   GetDeviceById: no device with that id; CreateDeviceList: endpoint enumeration failed. */
#define KOVRA_NO_DEVICE 0x00000002u
#define KOVRA_ENUM_FAILED 0x00000002u
/* The driver reports itself not ready (GetSupportFeature): the feature words are all zero;
 * treat the device as having no driver features. */
#define KOVRA_DRIVER_NOT_READY 0x00000003u
#define KOVRA_NOT_FOUND 0x00010001u     /* no such device (format, default-device, feature and
                                           effect-parameter commands), or a platform query that
                                           the operation needs failed */
#define KOVRA_NULL_ARGUMENT 0x00010002u /* missing input: no buffer on a get, a null argument or
                                           a null pointer behind it, a null path */
#define KOVRA_WRITE_FAILED 0x00010003u  /* writing the value failed */
#define KOVRA_READ_FAILED 0x00010004u   /* reading the value failed */
#define KOVRA_INIT_FAILED 0x00020001u   /* KovraInit failed or was refused (for example: no
                                           policy-configuration class on the system);
                                           EnableLogFile: the log file was not opened */
#define KOVRA_RENDER_LIST_EMPTY 0x00020003u  /* GetExtraInfo: the render list is empty */
#define KOVRA_CAPTURE_LIST_EMPTY 0x00020004u /* GetExtraInfo: the capture list is empty */
#define KOVRA_UNSUPPORTED 0xFFFFFFFFu   /* unknown name; recognised but not supported; the
                                           device lacks what the command needs; or the command
                                           does not offer the requested direction */

/* ---- PropertyControl -------------------------------------------------------------------- */

/* PropertyControl(device, name, buffer, argument, flag) reads or writes one named setting of
 * one device. `name` is a NUL-terminated UTF-16 command or effect-parameter name, matched
 * exactly (case-sensitive, whole name); the 96 commands and 148 effect parameters are in the
 * command reference, docs/commands.md.
 *
 * The buffer. `buffer` is the address of the host's pointer to a buffer that the host owns:
 * KOVRA_BUFFER_BYTES bytes (KOVRA_BUFFER_UNITS UTF-16 units), suitably aligned for 32-bit
 * values (a KovraBuffer is both). The library only writes into it during the call and keeps no pointer to it.
 *   - A get (KOVRA_FLAG_GET) first clears all 1024 bytes, whether or not the name is known,
 *     then writes the answer: as a rule NUL-terminated text (decimal "%d"/"%u", "%f" with six
 *     decimals, or a string), at most 512 units with the terminator; a few commands write a
 *     raw little-endian record instead (the reference names them "raw: ..."). A get without a
 *     buffer answers KOVRA_NULL_ARGUMENT.
 *   - A set (KOVRA_FLAG_SET) reads the new value from the buffer's first bytes in binary
 *     form, never as text: for effect parameters and most commands the 32-bit integer in
 *     the first four bytes, little-endian; for levels the IEEE-754 single-precision float in
 *     the first four bytes; a few commands read a u16, a raw layout or text (the reference
 *     says which). A set leaves the buffer as it was unless the command says otherwise.
 *
 * The flag. KOVRA_FLAG_GET or KOVRA_FLAG_SET; other values are outside the contract. A few
 * read-only commands do not look at the flag and answer a set as a get.
 *
 * The argument. A 64-bit value that the library passes to the command unchanged. It has one
 * of three forms, fixed per command (the reference's "Argument" column):
 *   1. none: a plain value that is not read; pass KOVRA_NO_ARGUMENT (0). Every effect
 *      parameter and most commands.
 *   2. the address of a pointer to a 32-bit value (KovraU32Pointer): a channel number
 *      (KOVRA_MASTER_CHANNEL for all channels), a role, a profile number or a selector.
 *      VolumeControl, VolumeScalarControl, AAVolumeControl, AAVolumeScalarControl,
 *      DefaultDeviceControl, EndpointEnableControl, BoostControl, HPAmplifierControl,
 *      DeviceSpecificControl, OutputTerminalTypeControl, RetaskingControl,
 *      DTSUPCII_GetDefaultPropertiesForProfile, IsSupportSoraiSurround71 and
 *      IsSupportDTSInteractive (these two only require it to be there).
 *   3. the address of a pointer to a selector structure: KovraAAPathSelector (the "Ex"
 *      analog-path commands), KovraFormatQuery (IsSupportFormat), KovraFeatureSelector
 *      (ThirdPartyFeatureControl, VirtualSurroundEffectControl), KovraSpeakerShiftPair
 *      (GetSpeakerShiftVolumeLevel, GetSpeakerShiftDistanceByDB).
 * Both levels of indirection must be non-null where a command reads the argument
 * (KOVRA_NULL_ARGUMENT otherwise), and both must stay valid for the call. Example, the
 * master level of a device in dB:
 *
 *     KovraBuffer reply;                  // 1024 bytes, aligned for 32-bit values
 *     KovraChar* buffer = reply.text;
 *     uint32_t channel = KOVRA_MASTER_CHANNEL;
 *     KovraU32Pointer selector = &channel;
 *     uint32_t rc = PropertyControl(&device, KOVRA_TEXT("VolumeControl"), &buffer,
 *                                   KOVRA_ARGUMENT(selector), KOVRA_FLAG_GET);
 *     // rc == KOVRA_OK: reply.text holds "-12.500000"
 *     float level = -6.0f;
 *     memcpy(reply.text, &level, sizeof level);
 *     rc = PropertyControl(&device, KOVRA_TEXT("VolumeControl"), &buffer, KOVRA_ARGUMENT(selector),
 *                          KOVRA_FLAG_SET);
 *
 * PropertyControl takes no lock and keeps no state between calls. Every device-related
 * name answers a missing-device code (KOVRA_NO_DEVICE or KOVRA_NOT_FOUND) until
 * CreateDeviceList has built the lists. */

#define KOVRA_BUFFER_BYTES 1024u
#define KOVRA_BUFFER_UNITS 512u /* KOVRA_BUFFER_BYTES / sizeof(KovraChar), the terminator included */

/* A buffer of the size and alignment PropertyControl needs: text through `text`, raw
 * records and binary set values through `words` or `text` alike. */
typedef union KovraBuffer {
    KovraChar text[KOVRA_BUFFER_UNITS];
    uint32_t words[KOVRA_BUFFER_BYTES / 4u];
} KovraBuffer;

#define KOVRA_FLAG_GET 0u
#define KOVRA_FLAG_SET 1u

#define KOVRA_NO_ARGUMENT ((uint64_t)0)
/* The argument of forms 2 and 3: the address of the host's pointer variable. */
#define KOVRA_ARGUMENT(pointerVariable) ((uint64_t)(uintptr_t)&(pointerVariable))

/* Form 2: points to the 32-bit value. */
typedef uint32_t* KovraU32Pointer;
/* The channel number that selects the master level (all channels). */
#define KOVRA_MASTER_CHANNEL 0xFFFFFFFFu

/* Form 3 structures; pass the address of a pointer to one of them. */

/* One analog path mixed into a render device, chosen by its pair of device types (as
 * GetAAInfo lists them). Channel is read by AAVolumeControlEx and AAVolumeScalarControlEx
 * only (KOVRA_MASTER_CHANNEL: the loudest channel, for AAVolumeControlEx). */
typedef struct KovraAAPathSelector {
    uint32_t InputType;
    uint32_t OutputType;
    uint32_t Channel;
} KovraAAPathSelector;
typedef KovraAAPathSelector* KovraAAPathSelectorPointer;

/* The PCM format IsSupportFormat asks about (8 bytes, in this order). */
typedef struct KovraFormatQuery {
    uint16_t Channels;
    uint16_t BitDepth; /* valid bits per sample */
    uint32_t SampleRate;
} KovraFormatQuery;
typedef KovraFormatQuery* KovraFormatQueryPointer;

/* The feature-node operations of ThirdPartyFeatureControl and VirtualSurroundEffectControl:
 * Operation 1 reads the node's identity GUID (text), 2 its value, 4 the value at Index
 * (written with "%f" when Kind is 1, else "%d"); a set is operation 3
 * (ThirdPartyFeatureControl) or 4 (VirtualSurroundEffectControl). */
typedef struct KovraFeatureSelector {
    uint32_t Operation;
    uint32_t Index;
    uint32_t Kind;
} KovraFeatureSelector;
typedef KovraFeatureSelector* KovraFeatureSelectorPointer;

/* The two operands of the speaker-shift conversions in one 64-bit value: A in the low 32
 * bits, B in the high 32 bits (KOVRA_SPEAKER_SHIFT_PAIR(a, b)). */
typedef uint64_t KovraSpeakerShiftPair;
typedef KovraSpeakerShiftPair* KovraSpeakerShiftPairPointer;
#define KOVRA_SPEAKER_SHIFT_PAIR(a, b) (((uint64_t)(uint32_t)(b) << 32) | (uint64_t)(uint32_t)(a))

/* Raw records some gets write into the buffer (little-endian, from its first byte). */

/* GetAAInfo: one record per complete analog path, GetAANum of them (call GetAANum first). */
typedef struct KovraAAInfoRecord {
    uint32_t InputType;
    uint32_t OutputType;
    uint32_t Reserved; /* 0 */
} KovraAAInfoRecord;

/* DevFormatControl: a get writes the container bits; a set reads the valid bits. */
typedef struct KovraDeviceFormat {
    uint32_t SampleRate;
    uint32_t BitsPerSample;
    uint32_t Channels;
} KovraDeviceFormat;

#define KOVRA_SPECTRUM_VALUES 10u        /* Orvix_Z4Max_GetSpectrumControl: int32 values */
#define KOVRA_SPEAKER_SHIFTER_VALUES 17u /* SpeakerShifterControl: u32 values, get and set */
#define KOVRA_PROFILE_RECORD_BYTES 628u  /* DTSUPCII_GetDefaultPropertiesForProfile: 27
                                            4-byte fields, then 260 UTF-16 units */

/* ---- The host callback ------------------------------------------------------------------ */

/* void callback(dataFlow, deviceId, controlKind, event), registered with
 * RegisterCallbackFunction. dataFlow and deviceId name the device concerned; events that
 * concern no device carry 0, 0 (or KOVRA_ANY for the system's device-state and default-device
 * events).
 *
 *   - Threads: the callback is called on the audio service's notification threads (several
 *     at once are possible), on the driver event listener's thread (jack detection), on the
 *     test-sound player's thread, and on the host's own thread inside PropertyControl (the
 *     feature switches EXControl and GFSControl). It must be callable from any thread and at
 *     the same time as the host's own calls into the library.
 *   - It may be called while KovraInit and CreateDeviceList run, before they return and
 *     before the lists are complete, and goes on after: CreateDeviceList stores two feature
 *     words of every device as endpoint properties, and the system reports each as a
 *     property change (0, 0, KOVRA_KIND_SYSTEM, KOVRA_EVENT_PROPERTY_CHANGED), two per
 *     device; so does every GetSupportFeature. These are the library's own and need no action; do not answer them
 *     by rebuilding the lists.
 *   - The context pointer given to RegisterCallbackFunction is stored but never passed back:
 *     a callback that needs state reaches it through a global of its own.
 *   - Inside the callback the host may record the event, post it to its own thread or
 *     signal that thread, and return quickly (the notifying thread waits for it). It must not
 *     call any export of the library from the callback (the exports take no lock, and the
 *     notification may arrive while the host's thread is inside the library), must not
 *     block waiting for its own library thread, and must not call RegisterCallbackFunction.
 *   - Changes the library makes itself (volume, mute, levels set through PropertyControl) are
 *     not reported back; changes by other applications are. A set of an effect parameter
 *     kept in FxProperties is an endpoint property change and is reported (0, 0,
 *     KOVRA_KIND_SYSTEM, KOVRA_EVENT_PROPERTY_CHANGED).
 *   - Register the callback before enabling anything that produces events, and do not
 *     replace it while events may arrive; a null callback switches notifications off. The
 *     registration survives KovraUnInit. */
typedef void(KOVRA_CALL* KovraCallback)(uint32_t dataFlow, uint32_t deviceId, uint32_t controlKind, uint32_t event);

#define KOVRA_ANY 0xFFFFFFFFu /* dataFlow and deviceId of the system's device events */

/* controlKind: which notification object or subsystem reports (5, 9 and 11 are not used). */
#define KOVRA_KIND_ENDPOINT_VOLUME 0u     /* the device's endpoint volume or mute changed */
#define KOVRA_KIND_ANALOG_VOLUME 1u       /* an analog-path volume control */
#define KOVRA_KIND_ANALOG_MUTE 2u         /* an analog-path mute control */
#define KOVRA_KIND_ANALOG_AGC 3u          /* an analog-path automatic gain control */
#define KOVRA_KIND_ANALOG_LOUDNESS 4u     /* an analog-path loudness control */
#define KOVRA_KIND_CAPTURE_LOUDNESS 6u    /* a capture loudness control */
#define KOVRA_KIND_SYSTEM 7u              /* the system: device state, default device, properties */
#define KOVRA_KIND_TEST_SOUND 8u          /* the test sound finished playing */
#define KOVRA_KIND_FEATURE_SWITCH 10u     /* EXControl or GFSControl was set */
#define KOVRA_KIND_BASS 12u               /* a bass control */
#define KOVRA_KIND_TREBLE 13u             /* a treble control */
#define KOVRA_KIND_CAPTURE_AGC 14u        /* a capture automatic gain control */
#define KOVRA_KIND_HEADPHONE_AMPLIFIER 15u /* the headphone-amplifier node */
#define KOVRA_KIND_AUDIO_SESSION 16u      /* the device's audio session */
#define KOVRA_KIND_DRIVER_NODE 17u        /* another driver node */
#define KOVRA_KIND_JACK_DETECTION 18u     /* the driver's jack-detection event (0, 0) */

/* event: what happened. */
#define KOVRA_EVENT_CHANGED 0u                 /* a control changed (kinds 0 to 4, 6, 12 to 15,
                                                  17); a jack was plugged or unplugged (18);
                                                  the test sound ended (8) */
#define KOVRA_EVENT_DEVICE_ACTIVE 1u           /* kind 7: a device's new state */
#define KOVRA_EVENT_DEVICE_DISABLED 2u
#define KOVRA_EVENT_DEVICE_NOT_PRESENT 4u
#define KOVRA_EVENT_DEVICE_UNPLUGGED 8u
#define KOVRA_EVENT_DEFAULT_MULTIMEDIA 64u     /* kind 7: the default multimedia device changed;
                                                  kind 10: a feature switch was set */
#define KOVRA_EVENT_PROPERTY_CHANGED 128u      /* kind 7: an endpoint property changed */
#define KOVRA_EVENT_DEVICE_FORMAT_CHANGED 256u /* kind 7: a device format changed */
#define KOVRA_EVENT_EXCLUSIVE_TAKEOVER 512u    /* kind 16: another application took the device
                                                  in exclusive mode */
#define KOVRA_EVENT_DEFAULT_COMMUNICATIONS 1024u /* kind 7: the default communications device
                                                    changed */

/* ---- The exports, with their ordinals ------------------------------------------------------ */

/* KOVRA_OK, or KOVRA_INIT_FAILED when initialisation fails or is refused (after
 * KovraInitWithGUID, until KovraUnInit). */
uint32_t KOVRA_CALL KovraInit(void);                                                             /* 1 */
/* KOVRA_OK; KOVRA_LIST_EMPTY for an empty list; KOVRA_NO_DEVICE for an id not in the list;
 * KOVRA_NULL_ARGUMENT without `device`. */
uint32_t KOVRA_CALL GetDeviceById(uint32_t dataFlow, uint32_t id, tDeviceIdentifier* device);    /* 2 */
/* See "PropertyControl" above. `set` is the flag. */
uint32_t KOVRA_CALL PropertyControl(const tDeviceIdentifier* device, const KovraChar* name,
                                    KovraChar** buffer, uint64_t argument, uint8_t set);         /* 3 */
/* Stores the callback (replacing an earlier one) and the context, which is never passed
 * back; returns KOVRA_OK. */
uint32_t KOVRA_CALL RegisterCallbackFunction(KovraCallback callback, void* context);            /* 4 */
/* `count` receives the number of devices of the list, 0 for a data flow other than
 * KOVRA_RENDER and KOVRA_CAPTURE; KOVRA_OK, or KOVRA_NULL_ARGUMENT without `count`. */
uint32_t KOVRA_CALL GetDeviceCount(uint32_t dataFlow, uint32_t* count);                         /* 5 */
/* Builds (or rebuilds) both lists; KOVRA_OK, KOVRA_ENUM_NOT_STARTED or KOVRA_ENUM_FAILED. */
uint32_t KOVRA_CALL CreateDeviceList(void);                                                      /* 6 */
/* The test sound. PlayTestSoundLoop plays the WAVE file at `wavePath` (UTF-16, NUL-terminated;
 * PCM of whole-byte samples, read as one mono stream of samples) once on `device`, a render
 * or a capture device of the lists (DataFlow and Id are read; a capture device, or a render
 * device no waveOut device belongs to, plays through the wave mapper):
 *   - `channelMask` is a speaker mask (SPEAKER_* bits). The all-speaker masks
 *     KOVRA_MASK_STEREO, 0x33, 0x3F, 0x107, 0xFF, 0x60F and 0x63F play the sound on every
 *     channel of the device's format. Any other mask names one speaker: the sound plays on
 *     the channel of that speaker's bit among the bits of the device's channel mask, the other
 *     channels silent; a mask beyond a stereo device's mask (0x10 on a two-channel device)
 *     plays on one mono channel. Give one bit, or one of the all-speaker masks.
 *   - `loopCount`: the number of times the buffer plays, 0 and 1 both meaning once.
 *   - The call returns once the output has started (KOVRA_OK); the sound plays on, and the
 *     callback receives (0, 0, KOVRA_KIND_TEST_SOUND, KOVRA_EVENT_CHANGED) once, after the
 *     last loop, on a thread of the waveOut service. A failed waveOut open or write plays
 *     nothing and still answers KOVRA_OK.
 *   - KOVRA_NOT_FOUND: no such device (or none given), KovraInit has not run, the file
 *     cannot be opened, is not a WAVE file or has no usable format, the device format
 *     cannot be read, or the samples spread over the device's channels exceed 32 MiB.
 *   - A file that opens but is not a well-formed WAVE file (no RIFF "WAVE" form, no "fmt "
 *     or "data" chunk, a format chunk that cannot be read, an empty "data" chunk) shows a
 *     modal message box IN THE HOST'S PROCESS, on the calling thread, before the call
 *     returns KOVRA_NOT_FOUND: the call blocks until the user dismisses it.
 *   - One sound at a time: a play while an earlier one is open stops and closes it first.
 * PlayTestSound is PlayTestSoundLoop with a loop count of 1 (KOVRA_NOT_FOUND without a
 * device). */
uint32_t KOVRA_CALL PlayTestSound(const KovraChar* wavePath, uint32_t channelMask,
                                  const tDeviceIdentifier* device);                              /* 7 */
uint32_t KOVRA_CALL PlayTestSoundLoop(const KovraChar* wavePath, uint32_t channelMask,
                                      const tDeviceIdentifier* device, uint32_t loopCount);      /* 8 */
#define KOVRA_MASK_STEREO 0x3u /* front left and right: every speaker of a stereo device */

/* ShowAsioPanel opens the control panel of the installed ASIO driver whose class id is the
 * 16 bytes at `asioClassId`, on the calling thread, and returns when the driver's
 * controlPanel call returns (many drivers show a modal dialog). The driver list is read
 * from HKEY_LOCAL_MACHINE\Software\ASIO at every call. Results:
 *   - what the driver's controlPanel returned: KOVRA_ASIO_OK (0) or KOVRA_ASIO_SUCCESS
 *     for a panel shown, or another of the driver's ASIO error codes (defined below);
 *   - KOVRA_ASIO_NOT_PRESENT: no ASIO driver is installed, or the driver's init failed;
 *   - KOVRA_UNSUPPORTED: a null class id, no installed driver has it, or its object cannot
 *     be created. */
uint32_t KOVRA_CALL ShowAsioPanel(const void* asioClassId);                                      /* 9 */
#define KOVRA_ASIO_OK 0x00000000u             /* ASE_OK */
#define KOVRA_ASIO_SUCCESS 0x3F4847A0u        /* ASE_SUCCESS */
#define KOVRA_ASIO_NOT_PRESENT 0xFFFFFC18u    /* ASE_NotPresent (-1000) */
#define KOVRA_ASIO_HW_MALFUNCTION 0xFFFFFC19u /* ASE_HWMalfunction (-999) */
#define KOVRA_ASIO_INVALID_PARAMETER 0xFFFFFC1Au /* ASE_InvalidParameter (-998) */
#define KOVRA_ASIO_INVALID_MODE 0xFFFFFC1Bu   /* ASE_InvalidMode (-997) */
#define KOVRA_ASIO_SP_NOT_ADVANCING 0xFFFFFC1Cu /* ASE_SPNotAdvancing (-996) */
#define KOVRA_ASIO_NO_CLOCK 0xFFFFFC1Du       /* ASE_NoClock (-995) */
#define KOVRA_ASIO_NO_MEMORY 0xFFFFFC1Eu      /* ASE_NoMemory (-994) */

/* StopTestSound stops what the test sound's output still plays (its callback then comes at
 * once); CloseTestSound stops and closes the output. Both answer KOVRA_OK always, also when
 * nothing plays. Call both before KovraUnInit, which otherwise does it. */
uint32_t KOVRA_CALL StopTestSound(void);                                                         /* 10 */
uint32_t KOVRA_CALL CloseTestSound(void);                                                        /* 11 */

/* Listen to a device: RunListen2Device routes an analog capture input (`device`: a capture
 * device of type KOVRA_TYPE_MICROPHONE, KOVRA_TYPE_LINE, KOVRA_TYPE_ANALOG_CONNECTOR or
 * KOVRA_TYPE_DESKTOP_MICROPHONE; Type, DataFlow and Id are read) to the render device that
 * DefaultDeviceControl last made default (render id 0 until then), through the system's
 * listen server; StopListen2Device ends it. While it runs, two monitor threads keep the
 * capture and that render device's audio sessions alive and renew them when another
 * application takes a device in exclusive mode (the callback hears
 * KOVRA_KIND_AUDIO_SESSION, KOVRA_EVENT_EXCLUSIVE_TAKEOVER). Call both from the thread
 * that called KovraInit. CreateDeviceList and KovraUnInit end a running session first.
 * Results of both:
 *   - KOVRA_UNSUPPORTED: a render device, or a capture type other than the four above;
 *   - KOVRA_NO_DEVICE: a data flow other than 0 or 1, or no capture device with that id;
 *     StopListen2Device also when no render device has the default render id;
 *   - KOVRA_NULL_ARGUMENT: no identifier;
 *   - KOVRA_E_OUTOFMEMORY (0x8007000E, E_OUTOFMEMORY): RunListen2Device on a disabled
 *     device (no interface record); StopListen2Device on a device that is not listening
 *     (no session);
 *   - RunListen2Device: KOVRA_OK when listening (also when it already was), or the
 *     listen server's HRESULT when creating, opening or starting it failed (for example
 *     REGDB_E_CLASSNOTREG, 0x80040154, on a system without the server);
 *   - StopListen2Device: KOVRA_OK; KOVRA_RENDER_LIST_EMPTY with an empty render list; or the
 *     capture monitor's stop result (KOVRA_E_OUTOFMEMORY when none ran). */
uint32_t KOVRA_CALL StopListen2Device(const tDeviceIdentifier* device);                          /* 12 */
uint32_t KOVRA_CALL RunListen2Device(const tDeviceIdentifier* device);                           /* 13 */
#define KOVRA_E_OUTOFMEMORY 0x8007000Eu

/* Does nothing, at any time; kept in the export table for hosts that call it. */
void KOVRA_CALL DirectShowNotifyProc(void);                                                      /* 14 */
/* Releases everything; always KOVRA_OK. */
uint32_t KOVRA_CALL KovraUnInit(void);                                                           /* 15 */
/* KovraInit that keeps only the endpoints of one device-interface class: stores the 16-byte
 * GUID at `deviceInterfaceClass`, runs KovraInit and returns its result; from then until
 * KovraUnInit every CreateDeviceList keeps only the endpoints whose device instance has an
 * interface of that class (an endpoint without an instance path passes), and KovraInit is
 * refused with KOVRA_INIT_FAILED. A second KovraInitWithGUID replaces the GUID (the next
 * CreateDeviceList filters by it) and answers KOVRA_INIT_FAILED. KOVRA_NULL_ARGUMENT without
 * a GUID; CreateDeviceList answers KOVRA_ENUM_NOT_STARTED when the class's interfaces cannot
 * be listed. */
uint32_t KOVRA_CALL KovraInitWithGUID(const void* deviceInterfaceClass);                         /* 16 */
/* A non-zero enable opens `path` (UTF-16; appended to, created if missing) and logs there;
 * 0 closes the log. Works in any state, also before KovraInit. KOVRA_NULL_ARGUMENT when
 * enabling without a path; KOVRA_INIT_FAILED when the file cannot be opened. */
uint32_t KOVRA_CALL EnableLogFile(uint32_t enable, const KovraChar* path);                      /* 17 */

#ifdef __cplusplus
}
#endif

#endif /* KOVRA_H */
