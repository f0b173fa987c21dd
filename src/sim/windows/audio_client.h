// The simulated audio client (IAudioClient of an endpoint) and what the machine knows of
// the streams that run: a stream runs from IAudioClient::Start to Stop or to the client's
// last release; another application can also play on an endpoint.
#pragma once
#include "platform/platform.h"

namespace sim {

class Endpoint;

// A new audio client of `endpoint`, as IMMDevice::Activate hands it out.
HRESULT NewAudioClient(Endpoint& endpoint, void** ppv);

// Whether a stream runs on the endpoint (ours or another application's), and how many of
// the library's audio clients run on it.
bool EndpointStreaming(platform::WStringView endpointId);
uint32_t RunningClientCount(platform::WStringView endpointId);

// Clients of the endpoint alive now that have been initialised, and the initialisations
// its clients have had since the last ClearExternalStreams (a renewed client counts again).
uint32_t InitialisedClientCount(platform::WStringView endpointId);
uint64_t ClientInitialisationCount(platform::WStringView endpointId);

// Another application starts or stops playing on the endpoint.
void SetExternalStream(platform::WStringView endpointId, bool playing);
void ClearExternalStreams();

}  // namespace sim
