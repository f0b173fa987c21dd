/*
 * Fills a machine with a fixed set of audio endpoints: three for playback and two for capture, of
 * which three are active, one is unplugged and one is disabled. The machine is emptied first, then
 * a static table is turned into endpoints row by row. Defaults are assigned by table position once
 * the endpoints they name have been added.
 */
#include "platform/sim/default_machine.h"

namespace sim {

void BuildDefaultMachine(Machine& machine)
{
    machine.Reset();
    struct Row {
        const WCHAR* id;
        EDataFlow flow;
        DWORD state;
        const WCHAR* name;
        const WCHAR* description;
    };
    static const Row kEndpoints[] = {
        {WIDE("{0.0.0.00000000}.{6a1b5c3e-0d4f-4f6b-9b1e-3c2d7e8f9a01}"), eRender, DEVICE_STATE_ACTIVE,
         WIDE("Speakers (HD Audio)"), WIDE("Speakers")},
        {WIDE("{0.0.0.00000000}.{6a1b5c3e-0d4f-4f6b-9b1e-3c2d7e8f9a02}"), eRender, DEVICE_STATE_ACTIVE,
         WIDE("Headphones (HD Audio)"), WIDE("Headphones")},
        {WIDE("{0.0.0.00000000}.{6a1b5c3e-0d4f-4f6b-9b1e-3c2d7e8f9a03}"), eRender, DEVICE_STATE_UNPLUGGED,
         WIDE("Line Out (HD Audio)"), WIDE("Line Out")},
        {WIDE("{0.0.1.00000000}.{6a1b5c3e-0d4f-4f6b-9b1e-3c2d7e8f9a11}"), eCapture, DEVICE_STATE_ACTIVE,
         WIDE("Microphone (HD Audio)"), WIDE("Microphone")},
        {WIDE("{0.0.1.00000000}.{6a1b5c3e-0d4f-4f6b-9b1e-3c2d7e8f9a12}"), eCapture, DEVICE_STATE_DISABLED,
         WIDE("Stereo Mix (HD Audio)"), WIDE("Stereo Mix")},
    };
    for (const Row& row : kEndpoints) {
        EndpointDescription d;
        d.id = row.id;
        d.flow = row.flow;
        d.state = row.state;
        d.friendlyName = row.name;
        d.description = row.description;
        machine.AddEndpoint(d);
    }
    // Index 0 is the active Speakers row and index 3 the active Microphone row. Inserting or
    // reordering rows shifts these indices, which must keep pointing at a row of the matching
    // flow.
    machine.SetDefaultEndpoint(eRender, eConsole, kEndpoints[0].id);
    machine.SetDefaultEndpoint(eRender, eMultimedia, kEndpoints[0].id);
    machine.SetDefaultEndpoint(eRender, eCommunications, kEndpoints[0].id);
    machine.SetDefaultEndpoint(eCapture, eConsole, kEndpoints[3].id);
    machine.SetDefaultEndpoint(eCapture, eMultimedia, kEndpoints[3].id);
    machine.SetDefaultEndpoint(eCapture, eCommunications, kEndpoints[3].id);
    machine.Flush();
}

}  // namespace sim
