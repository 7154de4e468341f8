// Scenario files: parsing and formatting.

#include "headless/scenario_file.h"

#include <cstdint>
#include <cstring>
#include <functional>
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

// The vessel names met in a file, with the line each block begins at: an
// open-addressing table of views into the text, so that a block costs no
// allocation of its own (the table grows fourfold as it fills).
class NamesSeen {
 public:
  // The line of the block that already has `name`, or 0 after noting it.
  int Note(std::string_view name, int line) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    return Place({name, Hash(name), line});
  }

 private:
  struct Slot {
    std::string_view name;
    std::uint64_t hash = 0;
    int line = 0;  // 0: empty
  };

  // FNV-1a: names are short, and a call into the library's hash would cost
  // more than the hashing.
  static std::uint64_t Hash(std::string_view name) {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : name) {
      h ^= static_cast<unsigned char>(c);
      h *= 1099511628211ull;
    }
    return h;
  }

  int Place(const Slot& entry) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = entry.hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.line == 0) {
        slot = entry;
        ++count_;
        return 0;
      }
      if (slot.hash == entry.hash && slot.name == entry.name) return slot.line;
    }
  }

  void Grow() {
    std::vector<Slot> old(slots_.empty() ? 1024 : slots_.size() * 4);
    old.swap(slots_);
    count_ = 0;
    for (const Slot& slot : old) {
      if (slot.line != 0) Place(slot);
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

// Whether every byte is ASCII, which is valid UTF-8: most names are.
bool Ascii(std::string_view s) {
  for (const char c : s) {
    if ((static_cast<unsigned char>(c) & 0x80) != 0) return false;
  }
  return true;
}

// The first byte that is not a blank, from `i` on.
std::size_t SkipBlanks(std::string_view s, std::size_t i) {
  while (i < s.size() && IsBlank(s[i])) ++i;
  return i;
}

std::optional<ScenarioFile> Parse(const std::string& file_name, const std::string& text,
                                  const KeepBlock* keep, std::string* error) {
  auto fail = [&](int line, const std::string& message) -> std::optional<ScenarioFile> {
    if (error != nullptr) *error = At(file_name, line, message);
    return std::nullopt;
  };

  ScenarioFile file;
  file.file_name = file_name;
  NamesSeen seen;
  bool in_block = false;          // a block is being read
  std::string_view open_name;     // its vessel
  int open_line = 0;              // the line it begins at
  ScenarioBlock* open = nullptr;  // where its lines go, when it is kept

  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t pos = 0;
  int number = 0;
  while (pos < size) {
    const void* found = std::memchr(data + pos, '\n', size - pos);
    const std::size_t end = found == nullptr ? size : static_cast<const char*>(found) - data;
    std::string_view raw(data + pos, end - pos);
    pos = end + 1;
    ++number;
    // A word that ends a block, or wrongly begins one, starts with E or B:
    // any other line of a block is an item, taken as it stands.
    const std::size_t lead = SkipBlanks(raw, 0);
    if (in_block && (lead == raw.size() || (raw[lead] != 'E' && raw[lead] != 'B'))) {
      if (open != nullptr) {
        // Every carriage return at the end goes with the line ending: a line
        // kept with one there could not be written back, as FormatScenario's
        // line would then end in "\r\n" and read back without it.
        while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        open->lines.push_back(
            ScenarioLine{std::string(raw.substr(lead < raw.size() ? lead : raw.size())), number});
      }
      continue;
    }
    while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string_view body = raw.substr(lead < raw.size() ? lead : raw.size());
    const Head head = HeadOf(body);
    const std::string_view first = head.first;

    if (in_block) {
      if (first == "END_VESSEL") {
        if (!head.second.empty()) return fail(number, "END_VESSEL takes nothing after it");
        in_block = false;
        open = nullptr;
        continue;
      }
      if (first == "BEGIN_VESSEL") {
        return fail(number, "BEGIN_VESSEL inside the block of " + std::string(open_name) +
                                " (begun at line " + std::to_string(open_line) + ")");
      }
      if (open != nullptr) open->lines.push_back(ScenarioLine{std::string(body), number});
      continue;
    }

    if (first.empty() || body.front() == '#') continue;
    if (first == "BEGIN_VESSEL") {
      if (head.second.empty()) return fail(number, "BEGIN_VESSEL needs a vessel name");
      if (head.more) return fail(number, "BEGIN_VESSEL takes one vessel name, one word");
      if (!Ascii(head.second) && !IsValidUtf8(head.second)) {
        return fail(number, "the vessel name " + std::string(head.second) + " is not valid UTF-8");
      }
      if (const int earlier = seen.Note(head.second, number); earlier != 0) {
        return fail(number, "a second block for vessel " + std::string(head.second) +
                                " (the first begins at line " + std::to_string(earlier) + ")");
      }
      in_block = true;
      open_name = head.second;
      open_line = number;
      if (keep == nullptr || (*keep)(head.second)) {
        std::string name(head.second);
        file.index.emplace(name, file.blocks.size());
        open = &file.blocks.emplace_back();
        open->vessel = std::move(name);
        open->begin_line = number;
      }
      continue;
    }
    if (first == "END_VESSEL") return fail(number, "END_VESSEL without BEGIN_VESSEL");
    return fail(number, "expected BEGIN_VESSEL, a comment or a blank line, found \"" +
                            std::string(first) + "\"");
  }
  if (in_block) {
    return fail(open_line, "the block of " + std::string(open_name) + " has no END_VESSEL");
  }
  return file;
}

}  // namespace

std::optional<ScenarioFile> ParseScenario(const std::string& file_name, const std::string& text,
                                          std::string* error) {
  return Parse(file_name, text, nullptr, error);
}

std::optional<ScenarioFile> ParseScenario(const std::string& file_name, const std::string& text,
                                          const KeepBlock& keep, std::string* error) {
  return Parse(file_name, text, &keep, error);
}

std::optional<ScenarioFile> ReadScenarioFile(const std::string& path, std::string* error) {
  // Read as bytes: the parser handles both line endings itself, so a file
  // reads the same on every platform.
  const std::optional<std::string> text = ReadBoundedFile(path, "open the scenario file", error);
  if (!text) return std::nullopt;
  return ParseScenario(path, *text, error);
}

std::string FormatScenario(const std::vector<ScenarioBlock>& blocks) {
  // The text's length first, so that it is put together in one block.
  constexpr std::size_t kBegin = sizeof "BEGIN_VESSEL \n" - 1;
  constexpr std::size_t kEnd = sizeof "END_VESSEL\n" - 1;
  std::size_t size = 0;
  for (const ScenarioBlock& b : blocks) {
    size += kBegin + b.vessel.size() + kEnd;
    for (const ScenarioLine& l : b.lines) size += l.text.size() + 3;
  }
  std::string out;
  out.reserve(size);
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
