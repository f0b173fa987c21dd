/* Controls of the simulated Windows audio system, exported by libkovra.so (the library
 * built over the simulation) beside the library's own exports; kovra.dll has none of them.
 * They let a host that runs over the simulation act as the machine would: unplug a jack,
 * change the default device, change an endpoint property. Notifications then reach the
 * host's callback on the simulation's notification thread, as on Windows. */
#ifndef KOVRA_SIM_H
#define KOVRA_SIM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Number of endpoints of the simulated machine; their ids in UTF-8 by index (copied into
 * `id`, at most `capacity` bytes with the terminator). 0 on success, 1 for no such index. */
uint32_t KovraSimEndpointCount(void);
uint32_t KovraSimEndpointId(uint32_t index, char* id, uint32_t capacity);

/* Actions; 0 on success, 1 when the endpoint is unknown or the value invalid. */
uint32_t KovraSimSetEndpointState(const char* endpointId, uint32_t state);
uint32_t KovraSimSetDefaultEndpoint(uint32_t dataFlow, uint32_t role, const char* endpointId);
uint32_t KovraSimTouchEndpointProperty(const char* endpointId, uint32_t deviceFormat);
/* The endpoint's meter shows `peak` (0.0 to 1.0) on every channel, as while a sound of that
 * level plays; 1 also when the endpoint has no meter. */
uint32_t KovraSimSetPeak(const char* endpointId, float peak);
/* Another application starts (1) or stops (0) playing a stream on the endpoint: the
 * driver's spectrum analyser of its device then has a signal. */
uint32_t KovraSimPlayStream(const char* endpointId, uint32_t playing);

/* What the library holds for device `id` of list `dataFlow` (0 render, 1 capture): the
 * endpoint's id and friendly name, in UTF-8. 0 on success, 1 when the list has no such
 * device. */
uint32_t KovraSimDeviceEndpoint(uint32_t dataFlow, uint32_t id, char* endpointId, uint32_t idCapacity,
                                char* friendlyName, uint32_t nameCapacity);

/* ---- Test sound and ASIO panel ----
 * What the simulated waveOut plays is written as a WAVE file to `path` ("" or null: not
 * written, unless KOVRA_SIM_WAVE_OUT names a file); buffers take their play time times
 * `scale` (1 real time, 0 at once). */
void KovraSimSetWaveOutPath(const char* path);
void KovraSimSetPlaybackTimeScale(double scale);

/* The last output a program opened: the device number given to waveOutOpen (0xFFFFFFFF
 * for the wave mapper), the endpoint it plays on (UTF-8), its format, the bytes played so
 * far (loops included), WOM_DONE sent, whether it is closed, and which of its channels
 * carried a non-zero sample (bit n for channel n). 0 on success, 1 when none was opened. */
typedef struct KovraSimWaveOut {
    uint32_t device;
    char endpointId[128];
    uint32_t channels, sampleRate, bitsPerSample, validBits, channelMask;
    uint64_t playedBytes;
    uint32_t buffersDone, closed, soundingChannels;
} KovraSimWaveOut;
uint32_t KovraSimLastWaveOut(KovraSimWaveOut* out);

/* Message boxes are recorded, not shown (and answered with OK at once): their number, and
 * the text and caption of one (UTF-8). 0 on success, 1 for no such index. */
uint32_t KovraSimMessageBoxCount(void);
uint32_t KovraSimMessageBox(uint32_t index, char* text, uint32_t textCapacity, char* caption, uint32_t captionCapacity);

/* The ASIO drivers the machine installed: their number, and one's name and class id
 * ("{XXXXXXXX-...}"). 0 on success, 1 for no such index. */
uint32_t KovraSimAsioDriverCount(void);
uint32_t KovraSimAsioDriver(uint32_t index, char* name, uint32_t nameCapacity, char* classId, uint32_t classIdCapacity);

/* Another application opens the endpoint in exclusive mode: every notification object
 * registered on the endpoint's audio session receives OnSessionDisconnected with
 * DisconnectReasonExclusiveModeOverride on the notification thread. 0, or 1 when the
 * endpoint is unknown. */
uint32_t KovraSimTakeOverExclusively(const char* endpointId);
/* The listen server's sessions open now; *running (if given) receives how many of them
 * run. */
uint32_t KovraSimListenSessionCount(uint32_t* running);
/* Audio clients alive on the endpoint that have been initialised, and how many
 * initialisations clients of the endpoint have had in all. */
uint32_t KovraSimInitialisedClientCount(const char* endpointId, uint32_t* initialisations);

/* Waits until every notification raised so far has been delivered. */
void KovraSimFlush(void);

/* Forgets the outputs the simulated waveOut remembers (it keeps the last one of each
 * device, with its samples, for KovraSimLastWaveOut); afterwards KovraSimLastWaveOut
 * answers 1 until an output opens. Outputs still playing play on. */
void KovraSimClearWaveOut(void);
/* What the machine has for endpoint `index` (the order of KovraSimEndpointId), whether or
 * not the library keeps it: its data flow (0 render, 1 capture), its state (1 active,
 * 2 disabled, 4 not present, 8 unplugged) and its friendly name in UTF-8. 0 on success,
 * 1 for no such index. */
uint32_t KovraSimEndpointInfo(uint32_t index, uint32_t* dataFlow, uint32_t* state, char* friendlyName,
                              uint32_t nameCapacity);

/* ---- The machine as a whole ----
 * Builds the simulated machine anew from the machine file `path` (UTF-8; null or "" the
 * default machine), as KOVRA_MACHINE does when the library loads. Only while the library is
 * not initialised (before KovraInit, or after KovraUnInit). 0 on success; 1 when the file
 * cannot be read or is refused: `error` receives the reason, which names the file, and the
 * machine is left empty, so that KovraInit fails; 2 while the library is initialised
 * (nothing changes). `error` (at most `errorCapacity` bytes with the terminator) may be
 * null. */
uint32_t KovraSimLoadMachine(const char* path, char* error, uint32_t errorCapacity);

/* Describes the simulated machine as it is now (states, defaults, levels, mutes, formats
 * and the rest the machine file holds) as a machine file that KovraSimLoadMachine loads:
 * `sink` receives the whole file once, UTF-8 JSON of `length` bytes (also NUL-terminated),
 * on the calling thread. `about` is the file's "about" text (null: a default). Flags:
 * KOVRA_SIM_CAPTURE_REDACT replaces serial-like parts of ids with stable placeholders.
 * 0 on success; 1 for no sink or an unknown flag (the sink is then not called). */
#define KOVRA_SIM_CAPTURE_REDACT 1u
typedef void (*KovraSimTextSink)(const char* text, size_t length, void* context);
uint32_t KovraSimCaptureMachine(uint32_t flags, const char* about, KovraSimTextSink sink, void* context);

#ifdef __cplusplus
}
#endif

#endif /* KOVRA_SIM_H */
