// Scenario files: parsing and formatting.

#include "headless/scenario_file.h"

#include <string_view>
#include <utility>

#include "headless/file_reader.h"
#include "headless/printable.h"
#include "headless/text_words.h"

namespace headless {

const ScenarioBlock* ScenarioFile::Find(const std::string& vessel) const {
  const auto it = index.find(vessel);
  return it == index.end() ? nullptr : &blocks[it->second];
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

// The first word of a line and whether another follows it; a line inside a
// block needs no more than that, so it is not split into all its words.
struct Head {
  std::string_view first;
  std::string_view second;
  bool more = false;  // a third word follows the second
};

Head HeadOf(std::string_view body) {
  Head h;
  std::size_t i = 0;
  std::string_view* slots[] = {&h.first, &h.second};
  for (std::string_view* slot : slots) {
    while (i < body.size() && IsBlank(body[i])) ++i;
    const std::size_t start = i;
    while (i < body.size() && !IsBlank(body[i])) ++i;
    *slot = body.substr(start, i - start);
  }
  while (i < body.size() && IsBlank(body[i])) ++i;
  h.more = i < body.size();
  return h;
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
    const Head head = HeadOf(body);
    const std::string_view first = head.first;

    if (open != nullptr) {
      if (first == "END_VESSEL") {
        if (!head.second.empty()) return fail(number, "END_VESSEL takes nothing after it");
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

    if (first.empty() || body.front() == '#') continue;
    if (first == "BEGIN_VESSEL") {
      if (head.second.empty()) return fail(number, "BEGIN_VESSEL needs a vessel name");
      if (head.more) return fail(number, "BEGIN_VESSEL takes one vessel name, one word");
      if (!IsValidUtf8(head.second)) {
        return fail(number, "the vessel name " + std::string(head.second) + " is not valid UTF-8");
      }
      std::string name(head.second);
      const auto [it, added] = file.index.try_emplace(name, file.blocks.size());
      if (!added) {
        return fail(number, "a second block for vessel " + name + " (the first begins at line " +
                                std::to_string(file.blocks[it->second].begin_line) + ")");
      }
      open = &file.blocks.emplace_back();
      open->vessel = std::move(name);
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
  // Read as bytes: the parser handles both line endings itself, so a file
  // reads the same on every platform.
  const std::optional<std::string> text = ReadBoundedFile(path, "open the scenario file", error);
  if (!text) return std::nullopt;
  return ParseScenario(path, *text, error);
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
