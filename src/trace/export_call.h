// The traced path of an export: what the export files call when the trace may be on.
//
//   extern "C" uint32_t KOVRA_CALL GetDeviceCount(uint32_t dataFlow, uint32_t* count)
//   {
//       if (!trace::MayTrace()) return CountDevices(dataFlow, count);
//       return trace::Traced(trace::Export::GetDeviceCount,
//           [&](trace::JsonLine& in) { in.Field("dataFlow", dataFlow); },
//           [&] { return CountDevices(dataFlow, count); },
//           [&](trace::JsonLine& out, uint32_t) { if (count) out.Field("count", *count); });
//   }
//
// The inputs are written before the call (a set's bytes as the library will read them),
// the output after it; when the trace turns out to be off, only the call is made.
#pragma once
#include <chrono>
#include <cstdint>
#include "kovra.h"
#include "platform/platform.h"
#include "trace/json_line.h"
#include "trace/trace.h"

namespace kovra::trace {

// The 17 exports, in the order of their ordinals.
enum class Export : uint8_t {
    KovraInit,
    GetDeviceById,
    PropertyControl,
    RegisterCallbackFunction,
    GetDeviceCount,
    CreateDeviceList,
    PlayTestSound,
    PlayTestSoundLoop,
    ShowAsioPanel,
    StopTestSound,
    CloseTestSound,
    StopListen2Device,
    RunListen2Device,
    DirectShowNotifyProc,
    KovraUnInit,
    KovraInitWithGUID,
    EnableLogFile,
};

const char* ExportName(Export which);
// The kovra.h name of `code` as `which` answers it (KOVRA_LIST_EMPTY from GetDeviceById,
// KOVRA_NOT_WRITTEN from PropertyControl, ASE_NotPresent from ShowAsioPanel); null for a
// code without one.
const char* CodeName(Export which, uint32_t code);
// Whether `code` is a success of `which`.
bool Succeeded(Export which, uint32_t code);

// A device identifier as {"id", "type", "dataFlow", "state"}, or null.
void WriteDevice(JsonLine& line, const char* key, const tDeviceIdentifier* device);
// The 16 bytes at `guid` as "{...}", or null.
void WriteGuid(JsonLine& line, const char* key, const void* guid);

// The two halves of a traced call. Begin answers false when the trace is off after all.
class CallRecord {
public:
    bool Begin(Export which);
    JsonLine& Line() { return line_; }
    void EndInputs() { line_.Close(); }
    // The code, its name, then the "output" object is open for the caller.
    void Result(uint32_t code);
    // Closes "output", adds the failed platform call (when the code is a failure) and the
    // duration, and writes the record.
    void Finish();
    // For an export without a result (DirectShowNotifyProc).
    void FinishWithoutResult();

private:
    Export which_ = Export::KovraInit;
    uint32_t code_ = 0;
    JsonLine line_;
    std::chrono::steady_clock::time_point started_;
};

// The inputs of an export that takes none.
inline void NoInputs(JsonLine&) {}

template <class Inputs, class Body, class Output>
uint32_t Traced(Export which, Inputs&& inputs, Body&& body, Output&& output)
{
    CallRecord record;
    if (!record.Begin(which)) return body();
    inputs(record.Line());
    record.EndInputs();
    const uint32_t code = body();
    record.Result(code);
    output(record.Line(), code);
    record.Finish();
    return code;
}

template <class Inputs, class Body>
uint32_t Traced(Export which, Inputs&& inputs, Body&& body)
{
    return Traced(which, inputs, body, [](JsonLine&, uint32_t) {});
}

// PropertyControl's inputs and output, decoded by the command reference: the device, the
// name, the flag, the argument in its form, the value a set reads; the text or the bytes
// a get wrote.
void WritePropertyControlInputs(JsonLine& line, const tDeviceIdentifier* device, const KovraChar* name,
                                KovraChar* const* buffer, uint64_t argument, uint8_t flag);
void WritePropertyControlOutput(JsonLine& line, const KovraChar* name, KovraChar* const* buffer, uint8_t flag);

}  // namespace kovra::trace
