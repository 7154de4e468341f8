// Scenario files: parsing and formatting.

#include "headless/scenario_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "headless/text_words.h"

namespace headless {

const ScenarioBlock* ScenarioFile::Find(const std::string& vessel) const {
  for (const ScenarioBlock& b : blocks) {
    if (b.vessel == vessel) return &b;
  }
  return nullptr;
}

namespace {

// A carriage return separates words like a blank (see text_words.h), so that
// no vessel name holds one: a name ending in one would not survive being
// written back.
using detail::IsBlank;

std::string_view TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

std::string At(const std::string& file, int line, const std::string& message) {
  return file + ":" + std::to_string(line) + ": " + message;
}

}  // namespace

std::optional<ScenarioFile> ParseScenario(const std::string& file_name, const std::string& text,
                                          std::string* error) {
  auto fail = [&](int line, const std::string& message) -> std::optional<ScenarioFile> {
    if (error != nullptr) *error = At(file_name, line, message);
    return std::nullopt;
  };

  ScenarioFile file;
  file.file_name = file_name;
  ScenarioBlock* open = nullptr;  // the block being read, if any

  std::size_t pos = 0;
  int number = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view raw(text.data() + pos, end - pos);
    pos = end + 1;
    ++number;
    // Every carriage return at the end goes with the line ending: a line kept
    // with one there could not be written back, as FormatScenario's line
    // would then end in "\r\n" and read back without it.
    while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

    const std::string_view body = TrimLeft(raw);
    const std::vector<std::string_view> words = detail::SplitWords(body);
    const std::string_view first = words.empty() ? std::string_view() : words.front();

    if (open != nullptr) {
      if (first == "END_VESSEL") {
        if (words.size() != 1) return fail(number, "END_VESSEL takes nothing after it");
        open = nullptr;
        continue;
      }
      if (first == "BEGIN_VESSEL") {
        return fail(number, "BEGIN_VESSEL inside the block of " + open->vessel +
                                " (begun at line " + std::to_string(open->begin_line) + ")");
      }
      open->lines.push_back(ScenarioLine{std::string(body), number});
      continue;
    }

    if (words.empty() || body.front() == '#') continue;
    if (first == "BEGIN_VESSEL") {
      if (words.size() < 2) return fail(number, "BEGIN_VESSEL needs a vessel name");
      if (words.size() > 2) return fail(number, "BEGIN_VESSEL takes one vessel name, one word");
      const std::string name(words[1]);
      if (const ScenarioBlock* earlier = file.Find(name)) {
        return fail(number, "a second block for vessel " + name + " (the first begins at line " +
                                std::to_string(earlier->begin_line) + ")");
      }
      open = &file.blocks.emplace_back();
      open->vessel = name;
      open->begin_line = number;
      continue;
    }
    if (first == "END_VESSEL") return fail(number, "END_VESSEL without BEGIN_VESSEL");
    return fail(number, "expected BEGIN_VESSEL, a comment or a blank line, found \"" +
                            std::string(first) + "\"");
  }
  if (open != nullptr) {
    return fail(open->begin_line, "the block of " + open->vessel + " has no END_VESSEL");
  }
  return file;
}

std::optional<ScenarioFile> ReadScenarioFile(const std::string& path, std::string* error) {
  // Binary mode: the parser handles both line endings itself, so a file reads
  // the same on every platform.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error != nullptr)
      *error = path + ": cannot open the scenario file: " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    if (error != nullptr) *error = path + ": cannot read the scenario file";
    return std::nullopt;
  }
  return ParseScenario(path, content.str(), error);
}

std::string FormatScenario(const std::vector<ScenarioBlock>& blocks) {
  std::string out;
  for (const ScenarioBlock& b : blocks) {
    out += "BEGIN_VESSEL ";
    out += b.vessel;
    out += '\n';
    for (const ScenarioLine& l : b.lines) {
      out += "  ";
      out += l.text;
      out += '\n';
    }
    out += "END_VESSEL\n";
  }
  return out;
}

}  // namespace headless
