// Splitting a line of a scenario file or a flight script into words.
//
// Private to the host library. Blanks, tabs and carriage returns separate
// words alike, so a line read with a "\r\n" ending, or a stray carriage
// return, gives the same words on every platform.
#pragma once

#include <string_view>
#include <vector>

namespace headless::detail {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

inline std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace headless::detail
