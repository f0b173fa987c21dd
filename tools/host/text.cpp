/*
 * Folds UTF-8 text so that words compare without regard to case, and ranks words by edit distance.
 * Folding a text goes code point by code point: Decode reads one, the run table gives its folding,
 * Encode writes it back. The comparisons and EditDistance fold both sides themselves, so callers
 * pass words as they were typed. No state is kept between calls.
 */
#include "host/text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace kovra::host {
namespace {

struct FoldRun {
    char32_t first, last;
    int stride, delta;
};

// Simple case folding as runs: every stride-th code point of [first, last] folds to itself
// plus delta. Sorted by first.
constexpr FoldRun kFoldRuns[] = {
#include "case_folding_table.inc"
};

// The code point at `at` of UTF-8 text and its length in bytes; 0 for a byte that starts no
// well-formed sequence.
size_t Decode(const std::string& text, size_t at, char32_t* c)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b = byte(at);
    size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    // Keeps the payload bits of the first byte: 5, 4 or 3 for lengths 2, 3 and 4. E2 82 AC starts
    // as 2, then becomes 0x82 and 0x20AC.
    char32_t value = length == 1 ? b : b & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (C0 80 would give 0, below the 0x80 a two-byte sequence must reach),
    // surrogates and values past Unicode's end.
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *c = value;
    return length;
}

void Encode(char32_t c, std::string* out)
{
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

char32_t FoldCase(char32_t c)
{
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    // Finds the first run starting after c, so the run before it is the only one that can hold c;
    // the runs must not overlap.
    const FoldRun* run = std::upper_bound(std::begin(kFoldRuns), std::end(kFoldRuns), c,
                                          [](char32_t value, const FoldRun& r) { return value < r.first; });
    if (run == std::begin(kFoldRuns)) return c;
    --run;
    // With first 0x100 and stride 2, 0x101 leaves remainder 1 and is returned unchanged.
    if (c > run->last || (c - run->first) % static_cast<char32_t>(run->stride) != 0) return c;
    return static_cast<char32_t>(static_cast<int32_t>(c) + run->delta);
}

std::string FoldCase(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        char32_t c = 0;
        const size_t length = Decode(utf8, at, &c);
        if (length == 0) {
            // Moving on by one byte lets a valid character right after a broken one still be
            // folded.
            out.push_back(utf8[at++]);
            continue;
        }
        Encode(FoldCase(c), &out);
        at += length;
    }
    return out;
}

bool EqualsFolded(const std::string& a, const std::string& b) { return FoldCase(a) == FoldCase(b); }

bool StartsWithFolded(const std::string& text, const std::string& prefix)
{
    const std::string folded = FoldCase(text), start = FoldCase(prefix);
    return folded.compare(0, start.size(), start) == 0;
}

// Counts edits in bytes of the folded words, so a one-byte letter replaced by a two-byte one costs
// 2. A single row serves as the table: after round i, row[j] is the distance from the first i
// bytes of x to the first j of y.
size_t EditDistance(const std::string& a, const std::string& b)
{
    if (a.size() > kLongestSuggestedWord || b.size() > kLongestSuggestedWord) return std::max(a.size(), b.size());
    const std::string x = FoldCase(a), y = FoldCase(b);
    std::vector<size_t> row(y.size() + 1);
    for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= x.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= y.size(); ++j) {
            // Saved before it is overwritten: the next column needs it as its diagonal.
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[y.size()];
}

std::string Closest(const std::string& word, const std::vector<std::string>& candidates, size_t limit)
{
    if (word.size() > kLongestSuggestedWord) return {};
    const std::string* best = nullptr;
    size_t bestDistance = 0;
    for (const std::string& candidate : candidates) {
        const size_t d = EditDistance(word, candidate);
        // Strictly less, so the earliest of equally close candidates wins.
        if (!best || d < bestDistance) {
            best = &candidate;
            bestDistance = d;
        }
    }
    return best && bestDistance <= limit ? *best : std::string();
}

}  // namespace kovra::host
