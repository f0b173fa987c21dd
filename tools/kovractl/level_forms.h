// The forms a level takes on volume's command line, read apart from the library so that the
// rule is one function with its own tests.
//
//   -12.5   -12.5dB   0dB    the level in dB (a bare number always was: a leading minus is a
//                            level below 0 dB, never a step)
//   50%                      that share of the device's range, min + 50% of (max - min) in dB
//   3+  3-  3dB+  3dB-       a step up or down from the level now, in dB
//   5%+  5%-                 a step of that share of the range
//
// A leading plus ("+3") is refused: it reads as a step to some and as +3 dB to others; the
// message gives both spellings.
#pragma once
#include <string>

namespace kovractl {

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

}  // namespace kovractl
