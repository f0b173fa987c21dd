// The forms a level takes when a person types it (kovractl's volume, the panel later), read
// apart from the library so that the rule is one function with its own tests, and the level
// in dB a form asks of a device's channel. The rule in words is kLevelFormRows, which help,
// the manual page and the README show.
#pragma once
#include <cstdint>
#include <string>

#include "host/device.h"

namespace kovra::host {

// The rule: each row's forms and what they mean, in the order people read them.
struct LevelFormRow {
    const char* forms;  // "+3, +3dB, 3+, 3dB+"
    const char* means;
};
inline constexpr LevelFormRow kLevelFormRows[] = {
    {"-12.5, -12.5dB, 0, 0dB",
     "the level in dB: a number without a leading plus is the level, so a leading minus is a level below 0 dB, "
     "never a step"},
    {"50%", "that share of the device's range: the minimum plus 50% of the span, in dB (0% to 100%)"},
    {"+3, +3dB, 3+, 3dB+", "a step up from the level now (of the channel --channel names, or the master), in dB"},
    {"3-, 3dB-", "a step down from the level now, in dB"},
    {"+5%, 5%+, 5%-", "a step of that share of the range, up or down"},
    {"--clamp", "a level outside the device's range is held to it instead of being refused"},
};

struct LevelForm {
    enum class Kind { Db, Percent, StepDb, StepPercent };
    Kind kind = Kind::Db;
    double value = 0;  // dB or percent; a step is signed (3- is -3)
    bool Step() const { return kind == Kind::StepDb || kind == Kind::StepPercent; }
};

// False with what to type instead in `why`.
bool ParseLevelForm(const std::string& text, LevelForm* form, std::string* why);

// The level in dB the form asks for, given the device's range and the level now; with
// `clamp` it is held to [minDb, maxDb], else it may lie outside (the library refuses it).
double TargetLevel(const LevelForm& form, double minDb, double maxDb, double currentDb, bool clamp);

// The level in dB that `form` asks of a channel (kMaster: the master level) of `device`: a
// share, a step or `clamp` read the range, a step the level now. False after a failed read
// (told to the device's recorder).
bool ResolveLevelForm(const Device& device, uint32_t channel, const LevelForm& form, bool clamp, float* level);

}  // namespace kovra::host
