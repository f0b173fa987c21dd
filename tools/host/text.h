// Text as a host of the library compares it: case folded by Unicode's simple case folding
// (the Basic Multilingual Plane), the same on every build, and the closest of a set of words
// found at a bounded cost.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace kovra::host {

// One code point folded (a code point without a folding is itself).
char32_t FoldCase(char32_t c);
// UTF-8 text with every code point folded; bytes that are no UTF-8 are kept as they are.
std::string FoldCase(const std::string& utf8);
// Equal, and starting with, when both are folded.
bool EqualsFolded(const std::string& a, const std::string& b);
bool StartsWithFolded(const std::string& text, const std::string& prefix);

// The longest word whose closest match is looked for; a longer word has none (no known
// name comes near that length, and the search costs the product of the lengths).
inline constexpr size_t kLongestSuggestedWord = 256;

// The edit distance of two words, letters compared case folded. A word longer than
// kLongestSuggestedWord is as far from every other as its length (no table is built).
size_t EditDistance(const std::string& a, const std::string& b);

// The candidate closest to `word`, when it is at most `limit` edits away; empty otherwise,
// and for a word longer than kLongestSuggestedWord.
std::string Closest(const std::string& word, const std::vector<std::string>& candidates, size_t limit);

}  // namespace kovra::host
