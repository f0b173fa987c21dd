// What a capture could not read.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "machine_format/machine_description.h"
#include "platform/platform.h"

namespace kovra::capture {

// The notes of a capture: one entry for every value the platform refused (the file's
// "captureNotes", for its reader), and the failed calls among them that a machine can be
// told to repeat (its "failures", for the machine that loads the file: a class that could
// not be created, a call of an endpoint's services or of the system that failed), so that
// the loaded capture fails where the captured machine failed, with the same HRESULT.
class Notes {
public:
    // `what` was not read at `where` because the platform answered `hr`.
    void Refused(const std::string& what, const std::string& where, HRESULT hr)
    {
        notes_.push_back({what, where, static_cast<int32_t>(hr)});
    }
    // The same, when the refusal was `call` failing with `hr`: on every object (empty
    // `target`), or on the one `target` names (a class id as "{XXXXXXXX-...}" for
    // CoCreateInstance, an endpoint id for the calls of an endpoint's services). A success
    // that gave nothing (`hr` not a failure) is only a note: no machine can be told to
    // repeat it.
    void Failed(const std::string& what, const std::string& where, HRESULT hr, const char* call,
                const std::string& target = {})
    {
        sim::MachineFailure failure;
        failure.call = call;
        failure.target = target;
        failure.code = static_cast<int32_t>(hr);
        Failed(what, where, std::move(failure));
    }
    // The same for a failure of any kind the machine format has.
    void Failed(const std::string& what, const std::string& where, sim::MachineFailure failure)
    {
        Refused(what, where, failure.code);
        if (!FAILED(failure.code)) return;
        for (const sim::MachineFailure& earlier : failures_)
            if (SameTarget(earlier, failure)) return;  // one failure of a call on one target
        failures_.push_back(std::move(failure));
    }

    const std::vector<sim::CaptureNote>& List() const { return notes_; }
    const std::vector<sim::MachineFailure>& Failures() const { return failures_; }

private:
    static bool SameTarget(const sim::MachineFailure& a, const sim::MachineFailure& b)
    {
        return a.call == b.call && a.target == b.target;
    }

    std::vector<sim::CaptureNote> notes_;
    std::vector<sim::MachineFailure> failures_;
};

}  // namespace kovra::capture
