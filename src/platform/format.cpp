/*
 * Expands printf-style wide formats with Windows conventions on every platform, and reads a float
 * back from wide text. Each public formatter copies the caller's argument list and hands it to
 * FormatInto, which walks the format once, fills a Spec per conversion and passes it to an Emit
 * helper. The Emit helpers build the digits or text, and EmitField adds sign, zeros and padding
 * and writes to the sink. The sink is a template parameter, so the bounded buffer and the growing
 * string share one walk. Arguments are consumed strictly in format order through one shared
 * va_list pointer, so each helper must read exactly the type its conversion implies. ScanWideFloat
 * stands apart and uses only the small character helpers near the end.
 */
#include "platform/format.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
namespace {

// Where the formatted units go: a caller's buffer that silently drops what does not fit,
// or a string that grows.
class BufferSink {
public:
    // `room` counts units without the terminator; the caller keeps one more unit of `out` for the
    // NUL it writes at written().
    BufferSink(WCHAR* out, size_t room) : out_(out), room_(room) {}

    void Put(WCHAR unit) {
        if (written_ < room_) out_[written_++] = unit;
    }
    void Repeat(WCHAR unit, size_t count) {
        // written_ never exceeds room_, so the subtraction cannot wrap. With room 7 and 5 units
        // written, a request for 10 is cut to 2, which is what lets a huge field width through
        // without overrunning the buffer.
        count = std::min(count, room_ - written_);
        std::fill_n(out_ + written_, count, unit);
        written_ += count;
    }
    void Append(const WCHAR* text, size_t count) {
        count = std::min(count, room_ - written_);
        std::copy_n(text, count, out_ + written_);
        written_ += count;
    }
    void AppendAscii(std::string_view text) {
        const size_t count = std::min(text.size(), room_ - written_);
        for (size_t i = 0; i < count; ++i) out_[written_++] = static_cast<WCHAR>(text[i]);
    }
    size_t written() const { return written_; }

private:
    WCHAR* out_;
    size_t room_;
    size_t written_ = 0;
};

// Offers the same four writing methods as BufferSink, which is all the Emit templates require. It
// holds a reference, so the string must outlive the sink.
class StringSink {
public:
    explicit StringSink(WString& out) : out_(out) {}

    void Put(WCHAR unit) { out_.push_back(unit); }
    void Repeat(WCHAR unit, size_t count) { out_.append(count, unit); }
    void Append(const WCHAR* text, size_t count) { out_.append(text, count); }
    void AppendAscii(std::string_view text) {
        for (char c : text) out_.push_back(static_cast<WCHAR>(c));
    }

private:
    WString& out_;
};

// Which kind of character %c and %s take: the conversion's own (s, c wide; S, C narrow),
// or the one forced by h (narrow) or l / w (wide).
enum class TextWidth { kDefault, kNarrow, kWide };

// One parsed conversion specification. The defaults describe a bare conversion such as %d;
// FormatInto creates a fresh one at every percent sign, so no flag carries over to the next field.
struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    size_t width = 0;
    int precision = -1;  // -1: not given
    // Only the integer conversions look at this; 8 and 16 come from hh and h, 64 from ll, I, I64,
    // z, j and t.
    int int_bits = 32;   // width of the integer argument
    TextWidth text = TextWidth::kDefault;
};

constexpr int kMaxPrecision = INT_MAX;

// Reads a run of decimal digits, saturating instead of overflowing.
int ReadNumber(const WCHAR*& cursor) {
    long long value = 0;
    while (*cursor >= '0' && *cursor <= '9') {
        // Clamping on every digit keeps the product within long long: the largest intermediate is
        // INT_MAX * 10 + 9. A run without digits gives 0, so "%.f" means precision 0.
        value = std::min<long long>(value * 10 + (*cursor - '0'), kMaxPrecision);
        ++cursor;
    }
    return static_cast<int>(value);
}

// Writes one field: padding, `prefix` (sign or 0x), `zeros` leading zeros, `body`.
// With `zero_pad` the width is filled with zeros after the prefix instead of spaces before.
template <class Sink, class Body>
void EmitField(Sink& sink, const Spec& spec, std::string_view prefix, size_t zeros,
               size_t body_length, bool zero_pad, Body&& emit_body) {
    // emit_body must write exactly body_length units, because the padding is worked out before it
    // runs. For %+05d with 42 the prefix is "+", the length 3 and the padding 2, giving "+0042";
    // without the 0 flag the same field is "  +42".
    const size_t length = prefix.size() + zeros + body_length;
    const size_t padding = spec.width > length ? spec.width - length : 0;
    // Left alignment overrides zero padding, since zeros after the number would change its value.
    zero_pad = zero_pad && !spec.left;
    if (!spec.left && !zero_pad) sink.Repeat(' ', padding);
    sink.AppendAscii(prefix);
    if (zero_pad) sink.Repeat('0', padding);
    sink.Repeat('0', zeros);
    emit_body();
    if (spec.left) sink.Repeat(' ', padding);
}

// ---- Integers ----------------------------------------------------------------------

template <class Sink>
void EmitInteger(Sink& sink, const Spec& spec, uint64_t magnitude, bool negative, bool is_signed,
                 unsigned base, bool upper) {
    // The longest case is a 64-bit value in octal, 22 digits, so 32 is enough. Digits are produced
    // from the lowest up and therefore stored backwards from the end.
    char digits[32];
    char* const end = digits + sizeof(digits);
    char* begin = end;
    const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Zero produces no digits here; its "0" comes from the minimum digit count below.
    for (uint64_t rest = magnitude; rest != 0; rest /= base) *--begin = alphabet[rest % base];
    // Precision is the minimum number of digits; the default is 1, so 0 prints as "0",
    // while an explicit precision 0 prints nothing for 0.
    const size_t min_digits = spec.precision < 0 ? 1 : static_cast<size_t>(spec.precision);
    const size_t count = static_cast<size_t>(end - begin);
    size_t zeros = min_digits > count ? min_digits - count : 0;

    std::string_view prefix;
    if (is_signed) {
        if (negative) prefix = "-";
        else if (spec.plus) prefix = "+";
        else if (spec.space) prefix = " ";
    }
    // Base 16 is only used with is_signed false, so this never replaces a sign. Zero gets no
    // prefix: %#x prints "0" for 0 and "0xff" for 255.
    if (spec.alternate && base == 16 && magnitude != 0) prefix = upper ? "0X" : "0x";
    // # for octal makes sure the text starts with a 0.
    if (spec.alternate && base == 8 && zeros == 0 && (count == 0 || *begin != '0')) zeros = 1;

    // An explicit precision turns the 0 flag off: %08.3d with 5 gives five spaces and "005", not
    // "00000005".
    const bool zero_pad = spec.zero && spec.precision < 0;
    EmitField(sink, spec, prefix, zeros, count, zero_pad,
              [&] { sink.AppendAscii(std::string_view(begin, count)); });
}

// Variadic calls promote short and char to int, so those are fetched as int and then narrowed; %hd
// with 65535 prints -1. The argument list is passed by pointer so that the caller's position moves
// on too.
int64_t ReadSigned(const Spec& spec, va_list* args) {
    switch (spec.int_bits) {
        case 64: return va_arg(*args, long long);
        case 16: return static_cast<short>(va_arg(*args, int));
        case 8: return static_cast<signed char>(va_arg(*args, int));
        default: return va_arg(*args, int);
    }
}

// The unsigned counterpart of ReadSigned: the narrowing drops the high bits, so %hhx with 0x1ff
// prints "ff".
uint64_t ReadUnsigned(const Spec& spec, va_list* args) {
    switch (spec.int_bits) {
        case 64: return va_arg(*args, unsigned long long);
        case 16: return static_cast<unsigned short>(va_arg(*args, unsigned int));
        case 8: return static_cast<unsigned char>(va_arg(*args, unsigned int));
        default: return va_arg(*args, unsigned int);
    }
}

// ---- Floating point ----------------------------------------------------------------

// A double has at most 767 significant and 1074 fractional digits, so std::to_chars is
// asked for no more than this; any further requested digits are zeros.
constexpr int kExactDigits = 1100;

// `value` (finite, not negative) in fixed or scientific notation with `precision` digits
// after the point, correctly rounded; scientific uses an exponent of at least two digits.
std::string ToChars(double value, std::chars_format format, int precision) {
    // The largest double has 309 digits before the point; with the point and 1100 decimals that is
    // 1410 characters, below the 1500 here. The conversion therefore always fits, and its error
    // code is not examined.
    char buffer[kExactDigits + 400];
    const int exact = std::min(precision, kExactDigits);
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, format, exact);
    std::string text(buffer, result.ptr);
    if (precision > exact) {
        // The extra zeros belong to the mantissa, so in scientific notation they go before the
        // exponent. %.1200f with 0.5 takes 1100 decimals from to_chars and gains 100 zeros here.
        const size_t at = format == std::chars_format::scientific ? text.find('e') : text.size();
        text.insert(at, static_cast<size_t>(precision - exact), '0');
    }
    return text;
}

// Expects the output of ToChars in scientific form: an 'e', a sign that is always present, then
// digits. "1.00000e+05" gives 5 and "1.00000e-07" gives -7.
int ExponentOf(const std::string& scientific) {
    const size_t e = scientific.find('e');
    int exponent = 0;
    for (size_t i = e + 2; i < scientific.size(); ++i) exponent = exponent * 10 + (scientific[i] - '0');
    return scientific[e + 1] == '-' ? -exponent : exponent;
}

// Makes sure the number has a decimal point (the # flag), placing it before the exponent.
void ForcePoint(std::string& text) {
    if (text.find('.') != std::string::npos) return;
    const size_t e = text.find('e');
    text.insert(e == std::string::npos ? text.size() : e, 1, '.');
}

// %g: the shorter of %e and %f for `precision` significant digits, without trailing zeros
// unless # is given.
std::string FormatGeneral(double value, int precision, bool alternate) {
    // Precision here counts significant digits, not decimals; 0 is treated as 1.
    const int significant = precision < 0 ? 6 : std::max(precision, 1);
    // The exponent is taken after rounding, because rounding can raise it: 999999.5 at six digits
    // becomes "1.00000e+06", so it stays scientific and prints as "1e+06".
    std::string text = ToChars(value, std::chars_format::scientific, significant - 1);
    const int exponent = ExponentOf(text);
    if (exponent >= -4 && exponent < significant) {
        // The decimals are what remains of the significant digits after the integer part: 1234.5
        // has exponent 3, so six digits leave 2 decimals, "1234.50", trimmed below to "1234.5".
        text = ToChars(value, std::chars_format::fixed, significant - 1 - exponent);
    }
    if (alternate) {
        ForcePoint(text);
        return text;
    }
    const size_t point = text.find('.');
    if (point != std::string::npos) {
        // Without an exponent, find answers npos and the minimum picks the end of the text. Only
        // the mantissa's zeros are trimmed, so "1.50000e+10" becomes "1.5e+10" with the exponent
        // untouched.
        const size_t e = std::min(text.find('e'), text.size());
        size_t last = e;
        while (last > point + 1 && text[last - 1] == '0') --last;
        // When every decimal was a zero the point goes as well: "100.000" becomes "100".
        if (last == point + 1) last = point;
        text.erase(last, e - last);
    }
    return text;
}

// Formats the magnitude and carries the sign as a prefix, so that zero padding lands between sign
// and digits: %08.2f with -3.14159 gives "-0003.14".
template <class Sink>
void EmitFloat(Sink& sink, const Spec& spec, double value, WCHAR conversion) {
    const bool upper = conversion == 'F' || conversion == 'E' || conversion == 'G';
    const WCHAR kind = upper ? static_cast<WCHAR>(conversion - 'A' + 'a') : conversion;

    std::string_view prefix;
    // signbit rather than a comparison with 0, so that negative zero keeps its sign and prints as
    // "-0.000000".
    if (std::signbit(value)) prefix = "-";
    else if (spec.plus) prefix = "+";
    else if (spec.space) prefix = " ";

    std::string body;
    const bool finite = std::isfinite(value);
    if (!finite) {
        body = std::isinf(value) ? "inf" : "nan";
    } else {
        const double magnitude = std::fabs(value);
        const int precision = spec.precision < 0 ? 6 : spec.precision;
        if (kind == 'f') {
            body = ToChars(magnitude, std::chars_format::fixed, precision);
        } else if (kind == 'e') {
            body = ToChars(magnitude, std::chars_format::scientific, precision);
        } else {
            // Gets the raw precision, not the defaulted one, because FormatGeneral applies its own
            // default and minimum.
            body = FormatGeneral(magnitude, spec.precision, spec.alternate);
        }
        if (spec.alternate) ForcePoint(body);
    }
    // Covers the exponent letter as well as the words, so %E gives "1.500000E+00" and %F gives
    // "INF".
    if (upper) {
        for (char& c : body) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // inf and nan are padded with spaces even with the 0 flag.
    EmitField(sink, spec, prefix, 0, body.size(), spec.zero && finite,
              [&] { sink.AppendAscii(body); });
}

// ---- Characters and strings --------------------------------------------------------

template <class Sink>
void EmitText(Sink& sink, const Spec& spec, const WCHAR* text, size_t length) {
    // As the Windows run time does, the 0 flag pads texts with zeros too.
    EmitField(sink, spec, {}, 0, length, spec.zero, [&] { sink.Append(text, length); });
}

// An explicit h, l or w wins over the case of the conversion letter: %hs reads narrow text and %lS
// reads wide text.
bool UseNarrow(const Spec& spec, WCHAR conversion) {
    if (spec.text == TextWidth::kNarrow) return true;
    if (spec.text == TextWidth::kWide) return false;
    return conversion == 'S' || conversion == 'C';
}

// Length of at most `limit` units of a NUL-terminated text.
template <class Char>
size_t BoundedLength(const Char* text, size_t limit) {
    // The limit is tested before the unit is read, so a wide text printed with %.3s needs no
    // terminator if it holds at least three units.
    size_t length = 0;
    while (length < limit && text[length] != 0) ++length;
    return length;
}

// Keeps the first `count` characters of a UTF-16 text, a surrogate pair counting as one.
void KeepCharacters(WString& text, size_t count) {
    // Surrogates without a partner count as one character each. Keeping 1 character of an emoji
    // followed by "a" leaves the emoji's two units. A count beyond the text leaves it whole.
    size_t at = 0;
    for (size_t kept = 0; kept < count && at < text.size(); ++kept) {
        const char16_t unit = static_cast<char16_t>(text[at]);
        const bool pair = unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.size() &&
                          static_cast<char16_t>(text[at + 1]) >= 0xDC00 &&
                          static_cast<char16_t>(text[at + 1]) <= 0xDFFF;
        at += pair ? 2 : 1;
    }
    text.resize(at);
}

// Fetches the pointer as narrow or wide according to UseNarrow. A null pointer prints as "(null)",
// itself cut by the precision, so %.3s gives "(nu".
template <class Sink>
void EmitString(Sink& sink, const Spec& spec, WCHAR conversion, va_list* args) {
    static const WCHAR kNull[] = WIDE("(null)");
    const size_t limit = spec.precision < 0 ? SIZE_MAX : static_cast<size_t>(spec.precision);
    if (UseNarrow(spec, conversion)) {
        const char* narrow = va_arg(*args, const char*);
        if (narrow == nullptr) {
            EmitText(sink, spec, kNull, std::min(limit, WideLength(kNull)));
            return;
        }
        // Precision counts characters; each takes at most 4 UTF-8 bytes, and decoding the
        // first n characters never looks past their 4n bytes.
        const size_t bytes = BoundedLength(narrow, spec.precision < 0 ? SIZE_MAX : limit * 4);
        WString text = FromUtf8(std::string_view(narrow, bytes));
        if (spec.precision >= 0) KeepCharacters(text, limit);
        EmitText(sink, spec, text.data(), text.size());
        return;
    }
    const WCHAR* wide = va_arg(*args, const WCHAR*);
    if (wide == nullptr) wide = kNull;
    EmitText(sink, spec, wide, BoundedLength(wide, limit));
}

// The text has length 1 rather than being NUL-terminated in the wide case, so %c with 0 writes a
// NUL unit that counts towards the output length.
template <class Sink>
void EmitCharacter(Sink& sink, const Spec& spec, WCHAR conversion, va_list* args) {
    // Characters narrower than int reach a variadic function as int, so int is the type to fetch
    // for both widths.
    const int argument = va_arg(*args, int);
    if (UseNarrow(spec, conversion)) {
        const char byte = static_cast<char>(argument);
        const WString text = FromUtf8(std::string_view(&byte, 1));
        EmitText(sink, spec, text.data(), text.size());
        return;
    }
    const WCHAR unit = static_cast<WCHAR>(argument);
    EmitText(sink, spec, &unit, 1);
}

// ---- The format walk ---------------------------------------------------------------

template <class Sink>
void FormatInto(Sink& sink, const WCHAR* format, va_list* args) {
    if (format == nullptr) return;
    const WCHAR* cursor = format;
    while (*cursor != 0) {
        if (*cursor != '%') {
            sink.Put(*cursor++);
            continue;
        }
        const WCHAR* const start = cursor++;
        Spec spec;

        for (;; ++cursor) {
            const WCHAR flag = *cursor;
            if (flag == '-') spec.left = true;
            else if (flag == '+') spec.plus = true;
            else if (flag == ' ') spec.space = true;
            else if (flag == '#') spec.alternate = true;
            else if (flag == '0') spec.zero = true;
            else break;
        }

        // Arguments are taken in the order width, precision, value, so these star reads must come
        // before the conversion's own read.
        if (*cursor == '*') {
            ++cursor;
            // Widened to long long so that negating the smallest int does not overflow. A negative
            // width means left alignment: -6 acts like the flag '-' with width 6.
            const long long width = va_arg(*args, int);
            if (width < 0) spec.left = true;
            spec.width = static_cast<size_t>(width < 0 ? -width : width);
        } else {
            spec.width = static_cast<size_t>(ReadNumber(cursor));
        }

        if (*cursor == '.') {
            ++cursor;
            if (*cursor == '*') {
                ++cursor;
                const int precision = va_arg(*args, int);
                // A negative precision from the argument list counts as not given, so each
                // conversion falls back to its own default.
                spec.precision = precision < 0 ? -1 : precision;
            } else {
                spec.precision = ReadNumber(cursor);
            }
        }

        switch (*cursor) {
            case 'h':
                ++cursor;
                // The h prefix serves two families at once: it narrows integers to 16 bits and
                // makes c and s read narrow text. Whichever the conversion does not use is
                // ignored.
                spec.int_bits = 16;
                if (*cursor == 'h') {
                    ++cursor;
                    spec.int_bits = 8;
                }
                spec.text = TextWidth::kNarrow;
                break;
            case 'l':
                ++cursor;
                if (*cursor == 'l') {
                    ++cursor;
                    spec.int_bits = 64;
                } else {
                    spec.text = TextWidth::kWide;  // l itself is 32-bit, as on Windows
                }
                break;
            case 'w':
                ++cursor;
                spec.text = TextWidth::kWide;
                break;
            case 'I':
                ++cursor;
                if (cursor[0] == '6' && cursor[1] == '4') {
                    cursor += 2;
                    spec.int_bits = 64;
                } else if (cursor[0] == '3' && cursor[1] == '2') {
                    cursor += 2;
                    spec.int_bits = 32;
                } else {
                    spec.int_bits = 64;  // pointer-sized
                }
                break;
            case 'z':
            case 'j':
            case 't':
                ++cursor;
                spec.int_bits = 64;
                break;
            case 'L':
                // long double is double on Windows; floats are always read as double.
                ++cursor;
                break;
            default:
                break;
        }

        const WCHAR conversion = *cursor;
        // The format ended inside a specification: what was written is copied as it stands, so
        // "50%" prints "50%". The cursor must not advance past the NUL, hence the exit from the
        // loop here.
        if (conversion == 0) {
            sink.Append(start, static_cast<size_t>(cursor - start));
            break;
        }
        ++cursor;

        switch (conversion) {
            case 'd':
            case 'i': {
                const int64_t value = ReadSigned(spec, args);
                // Negating in unsigned arithmetic gives the right magnitude even for the smallest
                // int64_t, whose positive value does not fit the signed type.
                const uint64_t magnitude =
                    value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
                EmitInteger(sink, spec, magnitude, value < 0, true, 10, false);
                break;
            }
            case 'u': EmitInteger(sink, spec, ReadUnsigned(spec, args), false, false, 10, false); break;
            case 'o': EmitInteger(sink, spec, ReadUnsigned(spec, args), false, false, 8, false); break;
            case 'x': EmitInteger(sink, spec, ReadUnsigned(spec, args), false, false, 16, false); break;
            case 'X': EmitInteger(sink, spec, ReadUnsigned(spec, args), false, false, 16, true); break;
            case 'p': {
                // All 16 digits of an x64 pointer, in capitals.
                const uint64_t value = reinterpret_cast<uintptr_t>(va_arg(*args, void*));
                // Forces leading zeros up to 16 digits; as an explicit precision it also disables
                // the 0 flag, so a wider field is filled with spaces.
                spec.precision = 16;
                EmitInteger(sink, spec, value, false, false, 16, true);
                break;
            }
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G': EmitFloat(sink, spec, va_arg(*args, double), conversion); break;
            case 'c':
            case 'C': EmitCharacter(sink, spec, conversion, args); break;
            case 's':
            case 'S': EmitString(sink, spec, conversion, args); break;
            case '%': sink.Put('%'); break;
            default:
                // Not a conversion we know: the text stands as written.
                sink.Append(start, static_cast<size_t>(cursor - start));
                break;
        }
    }
}

}  // namespace

// Returns the units actually stored, without the NUL, not the length the full text would need:
// "hello" into a capacity of 4 stores "hel" and returns 3. A null format gives an empty text.
size_t FormatWideV(WCHAR* out, size_t capacity, const WCHAR* format, va_list args) {
    if (out == nullptr || capacity == 0) return 0;
    // One unit is held back so that the terminator below always has a place.
    BufferSink sink(out, capacity - 1);
    va_list copy;
    // On some platforms va_list is an array type that decays to a pointer as a parameter, so the
    // address of `args` would not be a va_list*. The local copy has the right type and also leaves
    // the caller's list where it was.
    va_copy(copy, args);
    FormatInto(sink, format, &copy);
    va_end(copy);
    out[sink.written()] = 0;
    return sink.written();
}

size_t FormatWide(WCHAR* out, size_t capacity, const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    const size_t written = FormatWideV(out, capacity, format, args);
    va_end(args);
    return written;
}

// The unbounded counterpart of FormatWideV: the same walk into a growing string, so nothing is cut
// off. A null format gives an empty string.
WString FormatWideStringV(const WCHAR* format, va_list args) {
    WString text;
    StringSink sink(text);
    va_list copy;
    va_copy(copy, args);
    FormatInto(sink, format, &copy);
    va_end(copy);
    return text;
}

WString FormatWideString(const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    WString text = FormatWideStringV(format, args);
    va_end(args);
    return text;
}

namespace {

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool IsScanSpace(WCHAR c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(WCHAR c) { return c >= '0' && c <= '9'; }
WCHAR LowerAscii(WCHAR c) { return (c >= 'A' && c <= 'Z') ? static_cast<WCHAR>(c - 'A' + 'a') : c; }

// Whether `text` starts with the lower-case ASCII `word`, ignoring case.
bool StartsWithWord(const WCHAR* text, std::string_view word) {
    for (size_t i = 0; i < word.size(); ++i)
        if (LowerAscii(text[i]) != static_cast<WCHAR>(word[i])) return false;  // stops at the NUL too
    return true;
}

}  // namespace

// Answers like scanf with a single %f: -1 for null or blank text, 0 if no number starts there, 1
// with *value set. *value is left alone unless the answer is 1. Text after the number is ignored,
// so "0.5 dB" gives 0.5.
int ScanWideFloat(const WCHAR* text, float* value) {
    if (text == nullptr) return -1;
    while (IsScanSpace(*text)) ++text;
    if (*text == 0) return -1;

    // The number as ASCII, without a leading '+' (from_chars takes none).
    std::string number;
    const WCHAR* at = text;
    if (*at == '+' || *at == '-') {
        if (*at == '-') number.push_back('-');
        ++at;
    }
    for (std::string_view word : {std::string_view("infinity"), std::string_view("inf"), std::string_view("nan")}) {
        if (StartsWithWord(at, word)) {
            number.append(word);
            float parsed = 0;
            std::from_chars(number.data(), number.data() + number.size(), parsed);
            *value = parsed;
            return 1;
        }
    }
    // Counts digits on both sides of the point, so ".5" and "5." are numbers while "." or a lone
    // sign is not.
    size_t digits = 0;
    for (; IsDigit(*at); ++at, ++digits) number.push_back(static_cast<char>(*at));
    if (*at == '.') {
        number.push_back('.');
        for (++at; IsDigit(*at); ++at, ++digits) number.push_back(static_cast<char>(*at));
    }
    if (digits == 0) return 0;
    if (*at == 'e' || *at == 'E') {
        const WCHAR* exponent = at + 1;
        // The exponent is gathered apart and joined only if it has a digit, so "3e" and "3e+" read
        // as 3. The letter is always stored in lower case, which the search for "e-" below relies
        // on.
        std::string tail = "e";
        if (*exponent == '+' || *exponent == '-') tail.push_back(static_cast<char>(*exponent++));
        if (IsDigit(*exponent)) {
            for (; IsDigit(*exponent); ++exponent) tail.push_back(static_cast<char>(*exponent));
            number += tail;
        }
    }
    float parsed = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond a float: scanf gives the infinity of that sign, or a zero for a tiny number.
        double wide = 0;
        const auto again = std::from_chars(number.data(), number.data() + number.size(), wide);
        // Reading again as double tells which end was passed: 1e39 is above 1 and becomes
        // infinity, 1e-60 becomes zero. If double cannot hold it either, the exponent's sign
        // decides, as for 1e400 and 1e-400.
        const bool huge = again.ec == std::errc() ? std::fabs(wide) > 1.0 : number.find("e-") == std::string::npos;
        const bool negative = number[0] == '-';
        parsed = huge ? (negative ? -HUGE_VALF : HUGE_VALF) : (negative ? -0.0f : 0.0f);
    }
    *value = parsed;
    return 1;
}

}  // namespace platform
