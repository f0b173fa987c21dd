// The level forms a person types: see level_forms.h for the rule.
#include "host/level_forms.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace kovra::host {
namespace {

// A decimal number with an optional leading minus and fraction, the whole text; no
// exponent, hexadecimal, infinity or NaN.
bool Decimal(const std::string& text, double* out)
{
    // Skips one leading minus; a plus here, or a second minus, fails the digit test below.
    size_t at = text.empty() || text[0] != '-' ? 0 : 1;
    bool digits = false, point = false;
    for (size_t i = at; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) digits = true;
        else if (text[i] == '.' && !point) point = true;
        else return false;
    }
    // Refuses "", "-" and ".", while ".5" and "5." pass.
    if (!digits) return false;
    *out = std::strtod(text.c_str(), nullptr);
    // A very long run of digits overflows to infinity in strtod and is refused here.
    return std::isfinite(*out);
}

// Only the text's end is lowered, so tail must be given in lower case; "3DB" matches "db" and
// leaves "3" in head.
bool EndsWith(const std::string& text, const std::string& tail, std::string* head)
{
    if (text.size() < tail.size()) return false;
    std::string end = text.substr(text.size() - tail.size());
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
    if (end != tail) return false;
    *head = text.substr(0, text.size() - tail.size());
    return true;
}

}  // namespace

bool ParseLevelForm(const std::string& text, LevelForm* form, std::string* why)
{
    const std::string kForms =
        "a level in dB (-12.5, -12.5dB), a share of the range (50%), or a step (+3, 3+, 3dB-, +5%, 5%-)";
    // A leading plus is a step up: "+3" is "3+".
    const bool plus = !text.empty() && text[0] == '+';
    std::string body = plus ? text.substr(1) : text;
    // Refuses "+", "+-3", "++3" and "+3-" before the plus is moved to the end.
    if (plus && (body.empty() || body[0] == '-' || body[0] == '+' || body.back() == '+' || body.back() == '-')) {
        *why = "a step has one sign: \"+" + (body.empty() ? std::string("3") : body) + "\" is not a level; " + kForms;
        return false;
    }
    // From here "+3dB" is "3dB+", so both spellings of a step take the same path.
    if (plus) body += '+';
    // 0 means a level; 1 or -1 means a step up or down.
    double sign = 0;
    if (!body.empty() && (body.back() == '+' || body.back() == '-')) {
        sign = body.back() == '+' ? 1 : -1;
        body.pop_back();
    }
    LevelForm f;
    std::string number;
    if (EndsWith(body, "%", &number)) {
        f.kind = sign ? LevelForm::Kind::StepPercent : LevelForm::Kind::Percent;
    } else if (EndsWith(body, "db", &number)) {
        f.kind = sign ? LevelForm::Kind::StepDb : LevelForm::Kind::Db;
    } else {
        number = body;
        f.kind = sign ? LevelForm::Kind::StepDb : LevelForm::Kind::Db;
    }
    if (!Decimal(number, &f.value)) {
        *why = "not a level: \"" + text + "\"; " + kForms;
        return false;
    }
    // "-3+" ends up here. A negative value means number starts with a minus, so substr(1) drops
    // just that and the message offers "3+".
    if (sign && f.value < 0) {
        *why = "a step has one sign, at its end: \"" + number.substr(1) + (sign > 0 ? "+" : "-") + "\", not \"" + text + "\"";
        return false;
    }
    if (f.kind == LevelForm::Kind::Percent && (f.value < 0 || f.value > 100)) {
        *why = "a share of the range is 0% to 100%, not " + text;
        return false;
    }
    // Signed only after the checks above, which need the typed value; *form is written on success
    // alone.
    if (sign) f.value *= sign;
    *form = f;
    return true;
}

// With a range of -60 to 0 dB and the level at -20, 50% gives -60 + 60 * 50 / 100 = -30, and "5%-"
// gives -20 - 3 = -23.
double TargetLevel(const LevelForm& form, double minDb, double maxDb, double currentDb, bool clamp)
{
    const double span = maxDb - minDb;
    double level = currentDb;
    switch (form.kind) {
    case LevelForm::Kind::Db: level = form.value; break;
    case LevelForm::Kind::Percent: level = minDb + span * form.value / 100; break;
    case LevelForm::Kind::StepDb: level = currentDb + form.value; break;
    case LevelForm::Kind::StepPercent: level = currentDb + span * form.value / 100; break;
    }
    // std::clamp requires its low bound not to exceed its high one, so the two are put in order
    // first.
    return clamp ? std::clamp(level, std::min(minDb, maxDb), std::max(minDb, maxDb)) : level;
}

bool ResolveLevelForm(const Device& device, uint32_t channel, const LevelForm& form, bool clamp, float* level)
{
    double min = 0, max = 0, now = 0;
    // A plain dB level without clamp needs no read at all. A dB step does read the range, so it
    // fails if either end cannot be read.
    if (form.kind != LevelForm::Kind::Db || clamp) {
        Reply lo = device.Get("GetMinVol"), hi = device.Get("GetMaxVol");
        if (!lo.Ok() || !hi.Ok()) return false;
        min = lo.Number().value_or(0);
        max = hi.Number().value_or(0);
    }
    // Only steps start from the present level; for other forms now stays 0 and TargetLevel does
    // not use it.
    if (form.Step()) {
        Indirect<uint32_t> selector(channel);
        Reply current = device.Get("VolumeControl", selector.Argument());
        if (!current.Ok()) return false;
        now = current.Number().value_or(0);
    }
    *level = static_cast<float>(TargetLevel(form, min, max, now, clamp));
    return true;
}

}  // namespace kovra::host
