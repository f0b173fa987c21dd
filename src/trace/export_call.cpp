/*
 * Turns one call of an exported function into one JSON record, with its time, thread, inputs,
 * result code, outputs and duration. Begin opens the record and its inputs object; then either
 * Result, the outputs and Finish follow, or FinishWithoutResult alone. The start time, the code
 * and the line being built are kept in the CallRecord between these steps. The tables decide how a
 * code is named and whether it counts as success, because the same number can mean different
 * things for different exports.
 */
#include "trace/export_call.h"

#include <cstring>

#include "platform/failed_call.h"
#include "reference/command_reference.h"
#include "trace/time_text.h"

namespace kovra::trace {
namespace {

// How an export's codes are named: most by PropertyControl's vocabulary (the command
// reference's), some with their own names for the same numbers.
enum class Codes : uint8_t { Reference, DeviceList, DeviceById, Asio, None };

struct ExportRow {
    const char* name;
    Codes codes;
};

// In the order of Export (the ordinals).
const ExportRow kExports[] = {
    {"KovraInit", Codes::Reference},
    {"GetDeviceById", Codes::DeviceById},
    {"PropertyControl", Codes::Reference},
    {"RegisterCallbackFunction", Codes::Reference},
    {"GetDeviceCount", Codes::Reference},
    {"CreateDeviceList", Codes::DeviceList},
    {"PlayTestSound", Codes::Reference},
    {"PlayTestSoundLoop", Codes::Reference},
    {"ShowAsioPanel", Codes::Asio},
    {"StopTestSound", Codes::Reference},
    {"CloseTestSound", Codes::Reference},
    {"StopListen2Device", Codes::Reference},
    {"RunListen2Device", Codes::Reference},
    {"DirectShowNotifyProc", Codes::None},
    {"KovraUnInit", Codes::Reference},
    {"KovraInitWithGUID", Codes::Reference},
    {"EnableLogFile", Codes::Reference},
};
// Catches a missing or surplus row, but not two rows in the wrong order, which would give exports
// each other's names and code vocabulary.
static_assert(sizeof kExports / sizeof kExports[0] == size_t(Export::EnableLogFile) + 1);

struct NamedCode {
    Codes codes;
    uint32_t code;
    const char* name;
};

// The names kovra.h gives where an export's code differs from PropertyControl's word.
const NamedCode kOwnNames[] = {
    {Codes::DeviceList, KOVRA_ENUM_NOT_STARTED, "KOVRA_ENUM_NOT_STARTED"},
    {Codes::DeviceList, KOVRA_ENUM_FAILED, "KOVRA_ENUM_FAILED"},
    {Codes::DeviceById, KOVRA_LIST_EMPTY, "KOVRA_LIST_EMPTY"},
    {Codes::DeviceById, KOVRA_NO_DEVICE, "KOVRA_NO_DEVICE"},
    {Codes::Asio, KOVRA_ASIO_OK, "KOVRA_ASIO_OK"},
    {Codes::Asio, KOVRA_ASIO_SUCCESS, "KOVRA_ASIO_SUCCESS"},
    {Codes::Asio, KOVRA_ASIO_NOT_PRESENT, "KOVRA_ASIO_NOT_PRESENT"},
    {Codes::Asio, KOVRA_ASIO_HW_MALFUNCTION, "KOVRA_ASIO_HW_MALFUNCTION"},
    {Codes::Asio, KOVRA_UNSUPPORTED, "KOVRA_UNSUPPORTED"},
    {Codes::Reference, KOVRA_INIT_FAILED, "KOVRA_INIT_FAILED"},
    {Codes::Reference, KOVRA_E_OUTOFMEMORY, "KOVRA_E_OUTOFMEMORY"},
};

}  // namespace

const char* ExportName(Export which) { return kExports[size_t(which)].name; }

// Returns null when the code has no known name; Result then writes the code as text instead.
const char* CodeName(Export which, uint32_t code)
{
    const Codes codes = kExports[size_t(which)].codes;
    // The export's own names come first, since the reference may give the same number another
    // word.
    for (const NamedCode& named : kOwnNames)
        if (named.codes == codes && named.code == code) return named.name;
    // An Asio code without its own row stays unnamed, because a reference name could be misleading
    // there.
    if (codes != Codes::Reference && codes != Codes::DeviceList && codes != Codes::DeviceById) return nullptr;
    const reference::ResultCodeReference* row = reference::FindResultCode(code);
    return row ? row->name : nullptr;
}

bool Succeeded(Export which, uint32_t code)
{
    if (kExports[size_t(which)].codes == Codes::Asio) return code == KOVRA_ASIO_OK || code == KOVRA_ASIO_SUCCESS;
    return code == KOVRA_OK;
}

void WriteDevice(JsonLine& line, const char* key, const tDeviceIdentifier* device)
{
    line.Key(key);
    if (!device) {
        line.Null();
        return;
    }
    line.Open().Field("id", device->Id).Field("type", device->Type).Field("dataFlow", device->DataFlow);
    line.Field("state", device->State).Close();
}

void WriteGuid(JsonLine& line, const char* key, const void* guid)
{
    line.Key(key);
    if (!guid) {
        line.Null();
        return;
    }
    // Copied bytewise because the untyped pointer need not be aligned for a GUID.
    GUID copy;
    std::memcpy(&copy, guid, sizeof copy);
    line.Guid(copy);
}

bool CallRecord::Begin(Export which)
{
    if (!On()) return false;
    which_ = which;
    // Drops a failure left by an earlier call, so that Finish doesn't report it for this one.
    platform::ForgetFailedCall();
    line_.Open().Field("record", "call").Field("thread", uint32_t(platform::GetCurrentThreadId()));
    line_.Key("time").String(UtcTimeText(std::chrono::system_clock::now()));
    line_.Field("export", ExportName(which)).Key("inputs").Open();
    started_ = std::chrono::steady_clock::now();
    return true;
}

// The inputs object must be closed by now, as the code belongs to the record itself. Leaves the
// output object open for the caller to fill.
void CallRecord::Result(uint32_t code)
{
    const auto took = std::chrono::steady_clock::now() - started_;
    // Fixes the duration before the outputs are written, so they don't count. After a 3 ms call,
    // started_ lies 3 ms past the clock's epoch, and Finish writes 3000000.
    started_ = std::chrono::steady_clock::time_point() + took;  // kept as the duration
    code_ = code;
    line_.Field("code", code).Key("codeName");
    if (const char* name = CodeName(which_, code))
        line_.String(name);
    else
        line_.CodeText(code);
    line_.Key("output").Open();
}

void CallRecord::Finish()
{
    // Closes the output object that Result opened.
    line_.Close();
    if (!Succeeded(which_, code_)) {
        const platform::FailedCall& failed = platform::LastFailedCall();
        line_.Key("failedCall");
        if (failed.call[0])
            line_.Open().Field("call", failed.call).Key("hr").CodeText(uint32_t(failed.code)).Close();
        else
            line_.Null();
    }
    const auto took = started_.time_since_epoch();
    line_.Field("durationNs", uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count())).Close();
    WriteRecord(line_.Text());
}

// Ends a record that has no code or outputs. It must not follow Result, after which started_ is no
// longer a start time.
void CallRecord::FinishWithoutResult()
{
    const auto took = std::chrono::steady_clock::now() - started_;
    line_.Field("durationNs", uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count())).Close();
    WriteRecord(line_.Text());
}

}  // namespace kovra::trace
