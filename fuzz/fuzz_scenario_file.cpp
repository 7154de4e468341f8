// Fuzz target: the scenario-file reader on arbitrary text.
//
// Checked on every input: a refused file says where, as "FILE:LINE: ..."; an
// accepted one, written out again with FormatScenario, reads back as the same
// blocks: the same vessels in the same order, each with the same lines. Read
// keeping every other block only (as a flight keeps the blocks it loads), the
// text is refused with the same message, or gives those blocks alike.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "headless/scenario_file.h"

namespace {

const std::string kFileName = "fuzz.scn";

// Text with control and non-ASCII bytes shown as \xNN, so that a stray
// carriage return shows in a message.
std::string Visible(const std::string& s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f || c == '\\') {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string Describe(const headless::ScenarioBlock& b) {
  std::string text =
      "block [" + Visible(b.vessel) + "] of " + std::to_string(b.lines.size()) + " lines:";
  for (const ScenarioLine& l : b.lines) text += " [" + Visible(l.text) + "]";
  return text;
}

void CheckSameBlocks(const headless::ScenarioFile& a, const headless::ScenarioFile& b) {
  if (a.blocks.size() != b.blocks.size()) {
    fuzz_support::Fail(std::to_string(a.blocks.size()) + " blocks read back as " +
                       std::to_string(b.blocks.size()));
  }
  for (std::size_t i = 0; i < a.blocks.size(); ++i) {
    const headless::ScenarioBlock& x = a.blocks[i];
    const headless::ScenarioBlock& y = b.blocks[i];
    bool same = x.vessel == y.vessel && x.lines.size() == y.lines.size();
    for (std::size_t j = 0; same && j < x.lines.size(); ++j)
      same = x.lines[j].text == y.lines[j].text;
    if (!same) fuzz_support::Fail(Describe(x) + " read back as " + Describe(y));
  }
}

// The blocks of `all` at even places, as the parse that keeps only those
// must give them.
headless::ScenarioFile EveryOther(const headless::ScenarioFile& all) {
  headless::ScenarioFile some;
  for (std::size_t i = 0; i < all.blocks.size(); i += 2) some.blocks.push_back(all.blocks[i]);
  return some;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto file = headless::ParseScenario(kFileName, text, &error);
  std::size_t seen = 0;
  const headless::KeepBlock every_other = [&seen](std::string_view) { return seen++ % 2 == 0; };
  std::string error_kept;
  const auto kept = headless::ParseScenario(kFileName, text, every_other, &error_kept);
  if (file.has_value() != kept.has_value() || error != error_kept) {
    fuzz_support::Fail("keeping every other block, the text reads otherwise: [" + Visible(error) +
                       "] against [" + Visible(error_kept) + "]");
  }
  if (file) CheckSameBlocks(EveryOther(*file), *kept);
  if (!file) {
    if (error.compare(0, kFileName.size() + 1, kFileName + ":") != 0) {
      fuzz_support::Fail("error without file: " + error);
    }
    return 0;
  }
  const std::string formatted = headless::FormatScenario(file->blocks);
  std::string error_again;
  const auto again = headless::ParseScenario(kFileName, formatted, &error_again);
  if (!again) fuzz_support::Fail("formatted blocks do not read back: " + error_again);
  CheckSameBlocks(*file, *again);
  return 0;
}
