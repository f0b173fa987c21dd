/* Controls of the simulated Windows audio system, exported by libkovra.so (the library
 * built over the simulation) beside the library's own exports; kovra.dll has none of them.
 * They let a host that runs over the simulation act as the machine would: unplug a jack,
 * change the default device, change an endpoint property. Notifications then reach the
 * host's callback on the simulation's notification thread, as on Windows. */
#ifndef KOVRA_SIM_H
#define KOVRA_SIM_H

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

/* What the library holds for device `id` of list `dataFlow` (0 render, 1 capture): the
 * endpoint's id and friendly name, in UTF-8. 0 on success, 1 when the list has no such
 * device. */
uint32_t KovraSimDeviceEndpoint(uint32_t dataFlow, uint32_t id, char* endpointId, uint32_t idCapacity,
                                char* friendlyName, uint32_t nameCapacity);

/* Calls `visit` once for every name PropertyControl knows, in UTF-8, with its kind:
 * "command", or the effect category and key of an effect parameter, e.g.
 * "Mfx {BD341FFB-9FD1-4ED4-8159-7999D546EA8A},1" ("+FxStore" when persisted too). */
typedef void (*KovraSimNameVisitor)(const char* name, const char* kind, void* context);
void KovraSimListNames(KovraSimNameVisitor visit, void* context);

/* Waits until every notification raised so far has been delivered. */
void KovraSimFlush(void);

#ifdef __cplusplus
}
#endif

#endif /* KOVRA_SIM_H */
