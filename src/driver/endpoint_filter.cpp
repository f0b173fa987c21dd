/*
 * Crosses from an endpoint over its connector to the adapter-side part and on to the filter owning
 * that part, where each step needs the result of the one before and the first failure ends the
 * walk.
 */
#include "driver/endpoint_filter.h"

namespace kovra {

using platform::ComPtr;

FilterReach OpenEndpointFilter(IMMDevice* endpoint, IMMDeviceEnumerator* enumerator, EndpointFilter* out,
                               void (*step)(int))
{
    if (step) step(1);
    ComPtr<IDeviceTopology> topology;
    if (FAILED(endpoint->Activate(platform::IidOf<IDeviceTopology>(), CLSCTX_ALL, nullptr, topology.ReceiveVoid())) ||
        !topology)
        return FilterReach::AnswerZero;
    ComPtr<IConnector> connector;
    // An endpoint's topology has a single connector, index 0, and it leads to the adapter.
    if (FAILED(topology->GetConnector(0, connector.Receive()))) return FilterReach::AnswerNotFound;
    ComPtr<IConnector> connectedTo;
    if (FAILED(connector->GetConnectedTo(connectedTo.Receive())) || !connectedTo) return FilterReach::AnswerNotFound;

    if (step) step(2);
    // The part is stored before the later steps run, so it can be set although the walk fails;
    // callers must go by the answer, not by the pointers.
    if (FAILED(connectedTo.As(&out->part))) return FilterReach::AnswerNotFound;
    ComPtr<IDeviceTopology> adapter;
    if (FAILED(out->part->GetTopologyObject(adapter.Receive()))) return FilterReach::AnswerNotFound;
    platform::CoTaskMemString filterId;
    if (FAILED(adapter->GetDeviceId(filterId.Receive())) || !filterId) return FilterReach::AnswerZero;

    if (step) step(3);
    ComPtr<IMMDevice> filter;
    if (FAILED(enumerator->GetDevice(filterId.Get(), filter.Receive())) ||
        FAILED(filter->Activate(platform::IidOf<IKsControl>(), CLSCTX_ALL, nullptr, out->control.ReceiveVoid())) ||
        !out->control)
        return FilterReach::AnswerNotFound;
    return FilterReach::Opened;
}

}  // namespace kovra
