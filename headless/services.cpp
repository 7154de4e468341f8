// The host services that belong to no vessel. They take no vessel argument,
// so their log entries go to the vessel whose callback is running.

#include <cstring>
#include <string>
#include <string_view>

#include "headless/contract.h"
#include "headless/handles.h"
#include "headless/host.h"
#include "headless/op_log.h"
#include "host/vessel_api.h"

using headless::Host;
using headless::detail::HandleValue;
using headless::detail::RecordService;
using headless::detail::Ret;
using headless::detail::Text;
namespace hd = headless::handles;
namespace rule = headless::rule;

namespace {

[[gnu::noinline]] double FullGetSimStep() {
  Host& host = headless::handles::TheHost();
  headless::detail::CheckNotInExit(host, "oapiGetSimStep");
  const double step = hd::g_fast.sim_step;
  if (host.Wanted()) RecordService("oapiGetSimStep", Ret(step));
  return step;
}

// Checked mode: scenario item text fits one line of a scenario file. False
// when a text is longer than the host takes, which is then not written.
bool CheckItemText(Host& host, const char* item, const char* text) {
  if (!host.Checking()) return true;
  bool bounded = true;
  if (item == nullptr || text == nullptr) {
    host.Violate(rule::kScenarioTextNull, "oapiWriteScenario_string",
                 item == nullptr && text == nullptr ? "item null, value null"
                 : item == nullptr                  ? "item null"
                                                    : "value null",
                 "an item needs a name and a value (an empty value is \"\")");
  }
  for (const char* s : {item, text}) {
    if (s == nullptr) continue;
    // Read no further than one past the longest text: a text without its
    // terminator is too long, not a reason to read on.
    const std::size_t length = strnlen(s, headless::kMaxScenarioText + 1);
    if (length > headless::kMaxScenarioText) {
      host.Violate(rule::kScenarioTextTooLong, "oapiWriteScenario_string",
                   "more than " + std::to_string(headless::kMaxScenarioText) + " characters",
                   "scenario item text holds at most 255 characters; the item is not written");
      bounded = false;
      continue;
    }
    if (std::strpbrk(s, "\r\n") != nullptr) {
      host.Violate(rule::kScenarioTextLineBreak, "oapiWriteScenario_string",
                   std::string(s).substr(0, 40), "scenario item text holds no line break");
    }
  }
  return bounded;
}

// Why an item would change the saved file's structure, or null when it is
// safe to write: the key must be one word that the loader reads back as the
// item's key (no blank, no comment character, not a word that opens or
// closes a block), and the text must hold no control byte but a tab, as a
// line break there would begin a line of the file's own.
const char* StructureFault(const char* item, const char* text) {
  const std::string_view key = item != nullptr ? item : "";
  if (key.empty()) return "its key is empty";
  for (const char c : key) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F) return "its key is not one word";
    if (c == '#' || c == ';') return "its key holds a comment character";
  }
  if (key == "BEGIN_VESSEL" || key == "END_VESSEL")
    return "its key is a word of the file's structure";
  for (const char* t = text; t != nullptr && *t != '\0'; ++t) {
    const auto b = static_cast<unsigned char>(*t);
    if (b == '\n' || b == '\r') return "its text holds a line break";
    if ((b < 0x20 && b != '\t') || b == 0x7F) return "its text holds a control byte";
  }
  return nullptr;
}

// An item that would change the file's structure is never written. Checked,
// it breaches a rule (a null key and a line break already have their own);
// unchecked, the host warns, naming the vessel and the item.
bool RefuseStructureFault(Host& host, const char* item, const char* text) {
  const char* fault = StructureFault(item, text);
  if (fault == nullptr) return false;
  const std::string shown = std::string(item != nullptr ? item : "").substr(0, 40);
  if (host.Checking()) {
    const bool key_fault = StructureFault(item, nullptr) != nullptr;
    const bool only_line_break =
        !key_fault && text != nullptr && std::strpbrk(text, "\r\n") != nullptr;
    if (item != nullptr && !only_line_break) {
      host.Violate(rule::kScenarioItemStructure, "oapiWriteScenario_string", shown,
                   std::string("scenario item not written: ") + fault);
    }
    return true;
  }
  host.Warn("vessel " + host.VesselName(hd::Bits(host.ActiveVessel())) + ": scenario item \"" +
            shown + "\" not written: " + fault);
  return true;
}

// Checked mode: the file name of a mesh, read no further than the longest
// name; a name without a terminator there is taken as cut.
std::string CheckedFileName(Host& host, const char* fname) {
  if (fname == nullptr) {
    host.Violate(rule::kTextNull, "oapiLoadMeshGlobal", "null", "a mesh needs a file name");
    return {};
  }
  const std::size_t length = strnlen(fname, headless::kMaxFileName + 1);
  if (length > headless::kMaxFileName) {
    host.Violate(rule::kTextUnterminated, "oapiLoadMeshGlobal",
                 "\"" + std::string(fname, 40) + "...\"",
                 "no terminating NUL within " + std::to_string(headless::kMaxFileName + 1) +
                     " bytes; the host read no further");
    return std::string(fname, headless::kMaxFileName);
  }
  return std::string(fname, length);
}

// The direction a scenario is used in: a load's is read, a save's written.
void CheckDirection(Host& host, const headless::ScenarioRecord* s, ScenarioFileHandle scn,
                    bool writing, const char* operation) {
  if (s == nullptr || s->released || !host.Checking() || s->writer == writing) return;
  host.Violate(rule::kScenarioHandleDirection, operation, headless::contract::HandleText(scn),
               writing ? "the scenario is being read (the load's): nothing is written to it"
                       : "the scenario is being written (the save's): nothing is read from it");
}

}  // namespace

GlobalMeshHandle oapiLoadMeshGlobal(const char* fname) {
  Host& host = headless::handles::TheHost();
  headless::detail::CheckNotInExit(host, "oapiLoadMeshGlobal");
  GlobalMeshHandle mesh = host.LoadMesh(host.Checking()    ? CheckedFileName(host, fname)
                                        : fname != nullptr ? std::string(fname)
                                                           : std::string());
  if (host.Wanted()) RecordService("oapiLoadMeshGlobal", Ret(HandleValue(mesh)), Text(fname));
  return mesh;
}

double oapiGetSimStep() {
  if (!hd::g_fast.full) return hd::g_fast.sim_step;
  return FullGetSimStep();
}

bool oapiReadScenario_nextline(ScenarioFileHandle scn, char*& line) {
  Host& host = headless::handles::TheHost();
  headless::detail::CheckNotInExit(host, "oapiReadScenario_nextline");
  headless::ScenarioRecord* s = host.Scenario(scn);
  if (scn != nullptr && s == nullptr) {
    host.Violate(rule::kHandleNotIssued, "oapiReadScenario_nextline",
                 headless::contract::HandleText(scn), "no scenario of this run");
  }
  if (s != nullptr && s->released) {
    host.Violate(rule::kScenarioHandleExpired, "oapiReadScenario_nextline",
                 headless::contract::HandleText(scn),
                 "the scenario was handed to a callback that is over");
  }
  CheckDirection(host, s, scn, false, "oapiReadScenario_nextline");
  if (s != nullptr && s->writer) s = nullptr;  // a save's scenario has no lines to read
  // The line handed out before is no longer valid.
  if (s != nullptr) host.RetireLine(*s);
  const bool more = s != nullptr && s->next < s->lines.size();
  if (more) {
    const ScenarioLine& next = s->lines[s->next++];
    // The reader gets its own writable, NUL-terminated copy of the line:
    // checked, in lent memory, where a step past either end is seen.
    if (host.Checking()) {
      line = host.LendLine(*s, next.text);
    } else {
      s->buffer.assign(next.text.begin(), next.text.end());
      s->buffer.push_back('\0');
      line = s->buffer.data();
    }
    s->current_line_number = next.line_number;
    host.SetReading(scn);
  }
  if (host.Wanted()) {
    const std::string handed_out = more ? std::string(line) : std::string();
    headless::detail::Service("oapiReadScenario_nextline", &more, more ? &handed_out : nullptr,
                              HandleValue(scn));
  }
  return more;
}

void oapiWriteScenario_string(ScenarioFileHandle scn, const char* item, const char* string) {
  Host& host = headless::handles::TheHost();
  headless::detail::CheckNotInExit(host, "oapiWriteScenario_string");
  const bool bounded = CheckItemText(host, item, string);
  headless::ScenarioRecord* s = host.Scenario(scn);
  if (scn != nullptr && s == nullptr) {
    host.Violate(rule::kHandleNotIssued, "oapiWriteScenario_string",
                 headless::contract::HandleText(scn), "no scenario of this run");
  }
  if (s != nullptr && s->released) {
    host.Violate(rule::kScenarioHandleExpired, "oapiWriteScenario_string",
                 headless::contract::HandleText(scn),
                 "the scenario was handed to a callback that is over");
    s = nullptr;
  }
  CheckDirection(host, s, scn, true, "oapiWriteScenario_string");
  if (s != nullptr && !s->writer) s = nullptr;  // a load's scenario is not written to
  if (s != nullptr && bounded && !RefuseStructureFault(host, item, string)) {
    std::string text = item != nullptr ? item : "";
    text += ' ';
    text += string != nullptr ? string : "";
    const int number = static_cast<int>(s->lines.size()) + 1;
    s->lines.push_back(ScenarioLine{std::move(text), number});
  }
  if (host.Wanted()) {
    RecordService("oapiWriteScenario_string", HandleValue(scn), Text(item), Text(string));
  }
}
