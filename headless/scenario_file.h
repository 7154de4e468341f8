// Scenario files: text, with one block per vessel.
//
//   # comment                 (outside blocks: blank lines and # lines are ignored)
//   BEGIN_VESSEL NAME
//     ITEM VALUE ...          (one item a line, handed to the vessel as it stands,
//   END_VESSEL                 leading blanks and line ending removed)
//
// A vessel name is one word of valid UTF-8, and no two blocks name the same
// vessel. A file is read within the bounds of file_reader.h.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "headless/scenario_line.h"
#include "host/host_api.h"

namespace headless {

struct ScenarioBlock {
  std::string vessel;
  int begin_line = 0;  // line number of BEGIN_VESSEL
  std::vector<ScenarioLine> lines;
};

struct ScenarioFile {
  std::string file_name;
  std::vector<ScenarioBlock> blocks;
  // Where each vessel's block lies in `blocks`; ParseScenario fills it.
  std::unordered_map<std::string, std::size_t> index;

  HOST_API const ScenarioBlock* Find(const std::string& vessel) const;
};

// Parses scenario text. Accepts "\n" and "\r\n" line endings. On a malformed
// file returns nothing and sets *error to "FILE:LINE: message".
HOST_API std::optional<ScenarioFile> ParseScenario(const std::string& file_name,
                                                   const std::string& text, std::string* error);

// Which blocks of a file are kept, by their vessel's name.
using KeepBlock = std::function<bool(std::string_view vessel)>;

// The same, checking the whole text as ParseScenario does but keeping only
// the blocks `keep` names: the others cost a look at the first word of each
// of their lines and no copy.
HOST_API std::optional<ScenarioFile> ParseScenario(const std::string& file_name,
                                                   const std::string& text, const KeepBlock& keep,
                                                   std::string* error);

// Reads and parses a file; an unreadable file is an error naming it and
// giving the system's reason, a file or line beyond the bounds one naming
// the file and line.
HOST_API std::optional<ScenarioFile> ReadScenarioFile(const std::string& path, std::string* error);

// Renders blocks as scenario text, "\n" line endings, two blanks of indent.
HOST_API std::string FormatScenario(const std::vector<ScenarioBlock>& blocks);

}  // namespace headless
