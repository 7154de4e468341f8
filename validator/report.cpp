// Text, JSON and JUnit reports of the validator's results.
#include "validator/report.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "files/output_text.h"
#include "validator/report_fields.h"

namespace validator {

using nlohmann::json;

// Turns the records of finished test runs into console text, a JSON report and a JUnit XML report,
// and reads JSON outcomes back. ParseStatus inverts the names given here, which the JSON form
// stores as a test's result. OutcomeJson and ReadOutcome are the two halves of one form, so a
// field changed in one must change in the other. Reading goes through ReportFields, which keeps
// the first error, and both report writers end in WriteText. SummaryLine and WriteJson count by
// the enum's numeric value, so they depend on the order of Status.
const char* StatusName(Status s) {
  switch (s) {
    case Status::Passed:
      return "PASSED";
    case Status::Failed:
      return "FAILED";
    case Status::Crashed:
      return "CRASHED";
    case Status::Timeout:
      return "TIMEOUT";
    case Status::Skipped:
      return "SKIPPED";
  }
  return "";
}

// Compares against StatusName itself, so the two cannot drift apart. The match is exact, case
// included, and *out keeps its old value when no name fits. A new status must be added to this
// loop's list to be readable.
bool ParseStatus(const std::string& text, Status* out) {
  for (Status s :
       {Status::Passed, Status::Failed, Status::Crashed, Status::Timeout, Status::Skipped}) {
    if (text == StatusName(s)) {
      *out = s;
      return true;
    }
  }
  return false;
}

namespace {

std::string Seconds(double s) {
  // A double can print very long under %.2f; snprintf cuts the text to the buffer instead of
  // overrunning it. 1.234 gives "1.23 s".
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", s);
  return text;
}

// Each line of a text indented under a result.
void Indented(std::ostream& out, const std::string& text) {
  // getline yields nothing for an empty text and no extra line for a final newline, so neither
  // leaves a blank indented line.
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out << "          " << line << '\n';
}

// The length of the valid UTF-8 character at text[at] that XML may carry,
// or 0.
std::size_t XmlCharacter(const std::string& text, std::size_t at) {
  // Plain char may be signed, and then a byte such as 0xC3 would be negative and pass the ASCII
  // test below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b = byte(at);
  if (b < 0x80) return b >= 0x20 || b == '\t' || b == '\n' || b == '\r' ? 1 : 0;
  std::size_t n = 0;
  std::uint32_t c = 0;
  // The lead byte's high bits tell the length (110 for two bytes, 1110 for three, 11110 for four)
  // and the mask keeps its share of the code point. Anything else here, such as a continuation
  // byte without a lead, is no character.
  if ((b & 0xE0) == 0xC0) {
    n = 2;
    c = b & 0x1Fu;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3;
    c = b & 0x0Fu;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4;
    c = b & 0x07u;
  } else {
    return 0;
  }
  // A character cut short by the end of the text. This must come before the loop, which reads up
  // to at + n - 1.
  if (at + n > text.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits. C3 A9 starts with c = 0x03 and becomes (0x03 << 6) |
    // 0x29 = 0xE9, a valid character of two bytes.
    c = (c << 6) | (byte(at + i) & 0x3Fu);
  }
  // The smallest code point that needs n bytes, indexed by n. It refuses overlong forms: C0 80
  // decodes to 0, which is below 0x80 and so should have been one byte.
  static constexpr std::uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;  // not UTF-8
  if (c == 0xFFFE || c == 0xFFFF) return 0;  // characters XML forbids
  return n;
}

}  // namespace

// Walks the text by whole characters, not bytes, so that a multi-byte character is either copied
// complete or shown as hex. Quotes are escaped too because the result also goes into attribute
// values.
std::string XmlText(const std::string& text) {
  std::string s;
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    switch (c) {
      case '&':
        s += "&amp;";
        break;
      case '<':
        s += "&lt;";
        break;
      case '>':
        s += "&gt;";
        break;
      case '"':
        s += "&quot;";
        break;
      default: {
        const std::size_t n = XmlCharacter(text, at);
        // Only the one bad byte is shown and passed over, so decoding picks up again at the next
        // byte: C3 followed by "(" becomes \xc3 and then a plain "(".
        if (n == 0) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
          s += hex;
          ++at;
        } else {
          s.append(text, at, n);
          at += n;
        }
        // Goes on with the for loop, past the ++at below, because this branch has already advanced
        // by 1 or n. Falling through would drop a byte.
        continue;
      }
    }
    ++at;
  }
  return s;
}

namespace {

// The body of a JUnit failure or error element, not yet escaped: the caller passes the whole
// through XmlText. Notes are left out, as WriteJunit puts them in system-out.
std::string Details(const Outcome& o) {
  std::string text = o.reason;
  for (const std::string& v : o.violations) text += "\n" + v;
  for (const std::string& w : o.warnings) text += "\nwarning " + w;
  return text;
}

// Counts over every record whatever its status, so the warnings of passed tests are included.
std::size_t WarningCount(const std::vector<TestRecord>& records) {
  std::size_t n = 0;
  for (const TestRecord& r : records) n += r.outcome.warnings.size();
  return n;
}

}  // namespace

// The reason's first line shares the line with the status, name and time; its further lines go
// indented below, ahead of violations, warnings and notes. Without a newline, find gives npos and
// substr takes the whole reason.
void PrintResult(std::ostream& out, const TestRecord& r) {
  char head[96];
  std::snprintf(head, sizeof head, "%-8s %-17s %8s", StatusName(r.outcome.status), r.name.c_str(),
                Seconds(r.seconds).c_str());
  out << head;
  const std::string first = r.outcome.reason.substr(0, r.outcome.reason.find('\n'));
  if (!first.empty()) out << "  " << first;
  out << '\n';
  if (r.outcome.reason.find('\n') != std::string::npos) {
    Indented(out, r.outcome.reason.substr(r.outcome.reason.find('\n') + 1));
  }
  for (const std::string& v : r.outcome.violations) Indented(out, v);
  for (const std::string& w : r.outcome.warnings) Indented(out, "warning " + w);
  for (const std::string& n : r.outcome.notes) Indented(out, n);
}

void WarningsAsErrors(Outcome* o) {
  // Only a pass is turned into a failure; a failed or crashed outcome keeps its own reason. The
  // empty check also guards front() below. The warnings stay in the outcome, so the reports still
  // list them.
  if (o->status != Status::Passed || o->warnings.empty()) return;
  o->status = Status::Failed;
  o->reason = std::to_string(o->warnings.size()) +
              " warning(s), failures under --warnings-as-errors; the first: " + o->warnings.front();
}

std::string SummaryLine(const std::vector<TestRecord>& records, unsigned long long seed) {
  // Indexed by the value of Status, from Passed at 0 to Skipped at 4. Two passes and a skip give
  // {2, 0, 0, 0, 1}. A sixth status would need a larger array here and in WriteJson.
  int n[5] = {0, 0, 0, 0, 0};
  for (const TestRecord& r : records) ++n[static_cast<int>(r.outcome.status)];
  return std::to_string(records.size()) + " test run(s): " + std::to_string(n[0]) + " passed, " +
         std::to_string(n[1]) + " failed, " + std::to_string(n[2]) + " crashed, " +
         std::to_string(n[3]) + " timed out, " + std::to_string(n[4]) + " skipped" +
         (WarningCount(records) > 0 ? ", " + std::to_string(WarningCount(records)) + " warning(s)"
                                    : std::string()) +
         " (seed " + std::to_string(seed) + ")";
}

// Skipped tests do not count against the run, and an empty list of records is good.
bool AllGood(const std::vector<TestRecord>& records) {
  for (const TestRecord& r : records) {
    const Status s = r.outcome.status;
    if (s == Status::Failed || s == Status::Crashed || s == Status::Timeout) return false;
  }
  return true;
}

namespace {

// Writes all five keys even when their values are empty, because ReadOutcome treats a missing key
// as an error.
json OutcomeJson(const Outcome& o) {
  return json{{"result", StatusName(o.status)},
              {"reason", o.reason},
              {"violations", o.violations},
              {"notes", o.notes},
              {"warnings", o.warnings}};
}

// A report replaces its file as a save does (or goes to a stream as it is).
bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  return files::WriteOutputText(path, text, error);
}

}  // namespace

bool WriteJson(const std::string& path, const RunInfo& info, const std::vector<TestRecord>& records,
               std::string* error) {
  json tests = json::array();
  for (const TestRecord& r : records) {
    // Each record is the outcome's object with the run's own fields added beside it, not nested;
    // RecordFromJson reads this same flat layout.
    json t = OutcomeJson(r.outcome);
    t["name"] = r.name;
    t["description"] = r.description;
    t["seed"] = r.seed;
    t["seconds"] = r.seconds;
    t["index"] = r.index;
    tests.push_back(t);
  }
  int n[5] = {0, 0, 0, 0, 0};
  for (const TestRecord& r : records) ++n[static_cast<int>(r.outcome.status)];
  json doc = {{"format", kReportFormat},
              {"command", "validate"},
              {"module", info.module},
              {"module_sha256", info.module_sha256},
              {"tests_chosen", info.tests},
              {"repeat", info.repeat},
              {"runs", info.runs},
              {"strictness", info.strictness},
              {"seed", info.seed},
              {"seconds", info.seconds},
              {"tests", tests},
              {"summary",
               {{"passed", n[0]},
                {"failed", n[1]},
                {"crashed", n[2]},
                {"timeout", n[3]},
                {"skipped", n[4]},
                {"warnings", WarningCount(records)}}},
              {"ok", AllGood(records)}};
  // The key is present only for a share of a run, so its absence marks a whole run.
  if (info.shard_count > 0)
    doc["shard"] = {{"index", info.shard_index}, {"count", info.shard_count}};
  // Module text may hold invalid UTF-8, on which dump throws by default; the replace handler
  // writes U+FFFD in its place.
  return WriteText(path, doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n", error);
}

bool WriteJunit(const std::string& path, const RunInfo& info,
                const std::vector<TestRecord>& records, std::string* error) {
  // JUnit tells failures from errors: a failed test is a failure, a crash or timeout an error. The
  // totals are attributes of the opening tag, so they are counted in a pass of their own before
  // any case is written.
  int failures = 0;
  int errors = 0;
  int skipped = 0;
  for (const TestRecord& r : records) {
    failures += r.outcome.status == Status::Failed ? 1 : 0;
    errors += r.outcome.status == Status::Crashed || r.outcome.status == Status::Timeout ? 1 : 0;
    skipped += r.outcome.status == Status::Skipped ? 1 : 0;
  }
  std::ostringstream x;
  char time[32];
  std::snprintf(time, sizeof time, "%.3f", info.seconds);
  x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    << "<testsuites>\n"
    << "  <testsuite name=\"ostrel-host validate\" tests=\"" << records.size() << "\" failures=\""
    << failures << "\" errors=\"" << errors << "\" skipped=\"" << skipped << "\" time=\"" << time
    << "\">\n"
    << "    <properties>\n"
    << "      <property name=\"module\" value=\"" << XmlText(info.module) << "\"/>\n"
    << "      <property name=\"strictness\" value=\"" << info.strictness << "\"/>\n"
    << "      <property name=\"seed\" value=\"" << info.seed << "\"/>\n"
    << "    </properties>\n";
  for (const TestRecord& r : records) {
    // The buffer is reused for each test; the suite's time has already been copied into the
    // stream.
    std::snprintf(time, sizeof time, "%.3f", r.seconds);
    x << "    <testcase classname=\"validate\" name=\"" << XmlText(r.name) << "\" time=\"" << time
      << "\">\n";
    const std::string details = XmlText(Details(r.outcome));
    // The first line is cut from the raw reason and escaped afterwards, so the cut cannot fall
    // inside an entity.
    const std::string first = XmlText(r.outcome.reason.substr(0, r.outcome.reason.find('\n')));
    switch (r.outcome.status) {
      case Status::Failed:
        x << "      <failure message=\"" << first << "\">" << details << "</failure>\n";
        break;
      case Status::Crashed:
      case Status::Timeout:
        x << "      <error type=\"" << StatusName(r.outcome.status) << "\" message=\"" << first
          << "\">" << details << "</error>\n";
        break;
      case Status::Skipped:
        x << "      <skipped message=\"" << first << "\"/>\n";
        break;
      // A testcase without a failure, error or skipped element counts as passed in JUnit.
      case Status::Passed:
        break;
    }
    // Done for any status, so a failed test's warnings appear both here and in its details.
    if (!r.outcome.notes.empty() || !r.outcome.warnings.empty()) {
      x << "      <system-out>";
      for (const std::string& w : r.outcome.warnings) x << "warning " << XmlText(w) << "\n";
      for (const std::string& n : r.outcome.notes) x << XmlText(n) << "\n";
      x << "</system-out>\n";
    }
    x << "    </testcase>\n";
  }
  x << "  </testsuite>\n</testsuites>\n";
  return WriteText(path, x.str(), error);
}

std::string OutcomeToJson(const Outcome& o, const std::string& test, unsigned long long seed) {
  json j = OutcomeJson(o);
  j["test"] = test;
  j["seed"] = seed;
  // An indent of -1 gives the compact form on one line; newlines inside strings are escaped as \n.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

// The outcome's fields of a result or a test's record.
bool ReadOutcome(ReportFields& f, Outcome* o) {
  std::string result;
  // When the field is missing or no string, Text has recorded that and the unknown-name message is
  // skipped. The reads below then do nothing, which is why their results need no check.
  if (f.Text("result", &result) && !ParseStatus(result, &o->status)) {
    return f.Reject("result", "must be PASSED, FAILED, CRASHED, TIMEOUT or SKIPPED");
  }
  f.Text("reason", &o->reason);
  f.Texts("violations", &o->violations);
  f.Texts("notes", &o->notes);
  f.Texts("warnings", &o->warnings);
  return f.ok();
}

}  // namespace

bool RecordFromJson(const json& j, const std::string& where, const std::string& path, TestRecord* r,
                    std::string* error) {
  ReportFields f(j, where, path);
  unsigned long long index = 0;
  // The run's own fields are read only after a good outcome. On failure *r may be partly filled,
  // so it is of use only when this returns true.
  if (ReadOutcome(f, &r->outcome)) {
    f.Text("name", &r->name);
    f.Text("description", &r->description);
    f.Count("seed", &r->seed);
    f.Number("seconds", &r->seconds);
    f.Count("index", &index);
  }
  r->index = static_cast<std::size_t>(index);
  *error = f.ok() ? std::string() : f.error();
  // An empty name has the right type and passes ReportFields, so it is refused here.
  if (f.ok() && r->name.empty()) *error = where + ": field '" + f.PathOf("name") + "' is empty";
  // *error was set or cleared above, so its emptiness is the result, whatever the caller had left
  // in it.
  return error->empty();
}

bool OutcomeFromJson(const std::string& text, Outcome* o, std::string* test,
                     unsigned long long* seed) {
  // With exceptions off, malformed text gives a discarded value instead of throwing.
  const json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) return false;
  ReportFields f(j, "the child's result");
  // Stops at the first bad field and returns only false; the message kept in f is not passed on.
  return ReadOutcome(f, o) && f.Text("test", test) && f.Count("seed", seed);
}

}  // namespace validator
