// Text, JSON and JUnit reports of the validator's results.
#include "validator/report.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "files/output_text.h"

namespace validator {

using nlohmann::json;

// Turns test records into a text report, a JSON document and a JUnit XML document, and reads the
// JSON form back into records. The status names are shared by all three forms, and ParseStatus
// reverses them when JSON is read. OutcomeJson and OutcomeFromJson must agree on their keys, as
// must WriteJson and RecordFromJson, because joined shares pass through both. Both writers build
// the whole text in memory before WriteText gets it.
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

// Tries each status against StatusName, so the names are spelled in one place; a new status must
// be added to this list too. *out is left alone when nothing matches.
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
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", s);
  return text;
}

// Each line of a text indented under a result.
void Indented(std::ostream& out, const std::string& text) {
  // getline drops the line ends, so a text with or without a final newline prints the same, and an
  // empty text prints nothing.
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out << "          " << line << '\n';
}

// Escapes text for use both between tags and inside double-quoted attributes, which is why the
// quote is replaced as well: a<"b" becomes a&lt;&quot;b&quot;.
std::string Xml(const std::string& text) {
  std::string s;
  for (const char c : text) {
    // Where plain char is signed, the bytes of a UTF-8 letter are negative and would pass the test
    // for < 0x20, turning into question marks; the unsigned value prevents that.
    const auto u = static_cast<unsigned char>(c);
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
      default:
        // XML 1.0 holds no control characters but tab and line ends.
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          s += '?';
        } else {
          s += c;
        }
    }
  }
  return s;
}

// The body of a JUnit failure or error. Notes are left out here, as WriteJunit puts them in
// system-out.
std::string Details(const Outcome& o) {
  std::string text = o.reason;
  for (const std::string& v : o.violations) text += "\n" + v;
  for (const std::string& w : o.warnings) text += "\nwarning " + w;
  return text;
}

// Counts warnings, not the tests that have them: two records with one and two warnings give 3.
std::size_t WarningCount(const std::vector<TestRecord>& records) {
  std::size_t n = 0;
  for (const TestRecord& r : records) n += r.outcome.warnings.size();
  return n;
}

}  // namespace

void PrintResult(std::ostream& out, const TestRecord& r) {
  // Status and name are padded to 8 and 17 columns and the time is right-aligned in 8. Longer
  // values push the rest to the right, and snprintf cuts the head at 95 characters.
  char head[96];
  std::snprintf(head, sizeof head, "%-8s %-17s %8s", StatusName(r.outcome.status), r.name.c_str(),
                Seconds(r.seconds).c_str());
  out << head;
  // Without a newline find gives npos, and substr then takes the whole reason.
  const std::string first = r.outcome.reason.substr(0, r.outcome.reason.find('\n'));
  if (!first.empty()) out << "  " << first;
  out << '\n';
  // The check is needed because npos + 1 wraps to 0, which would print a one-line reason a second
  // time.
  if (r.outcome.reason.find('\n') != std::string::npos) {
    Indented(out, r.outcome.reason.substr(r.outcome.reason.find('\n') + 1));
  }
  for (const std::string& v : r.outcome.violations) Indented(out, v);
  for (const std::string& w : r.outcome.warnings) Indented(out, "warning " + w);
  for (const std::string& n : r.outcome.notes) Indented(out, n);
}

// Only a passed outcome is changed, so a failure or crash keeps its own reason. The warnings stay
// in their list and are still reported one by one.
void WarningsAsErrors(Outcome* o) {
  if (o->status != Status::Passed || o->warnings.empty()) return;
  o->status = Status::Failed;
  o->reason = std::to_string(o->warnings.size()) +
              " warning(s), failures under --warnings-as-errors; the first: " + o->warnings.front();
}

std::string SummaryLine(const std::vector<TestRecord>& records, unsigned long long seed) {
  // Indexed by the numeric value of Status, so slot 0 is Passed and slot 4 is Skipped. Reordering
  // the enum would mislabel the counts, and a sixth status would need a larger array; WriteJson
  // counts the same way.
  int n[5] = {0, 0, 0, 0, 0};
  for (const TestRecord& r : records) ++n[static_cast<int>(r.outcome.status)];
  return std::to_string(records.size()) + " test run(s): " + std::to_string(n[0]) + " passed, " +
         std::to_string(n[1]) + " failed, " + std::to_string(n[2]) + " crashed, " +
         std::to_string(n[3]) + " timed out, " + std::to_string(n[4]) + " skipped" +
         (WarningCount(records) > 0 ? ", " + std::to_string(WarningCount(records)) + " warning(s)"
                                    : std::string()) +
         " (seed " + std::to_string(seed) + ")";
}

// Skipped tests and an empty list count as good. The result becomes "ok" in the JSON report and
// the exit status of JoinValidateReports.
bool AllGood(const std::vector<TestRecord>& records) {
  for (const TestRecord& r : records) {
    const Status s = r.outcome.status;
    if (s == Status::Failed || s == Status::Crashed || s == Status::Timeout) return false;
  }
  return true;
}

namespace {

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
    json t = OutcomeJson(r.outcome);
    t["name"] = r.name;
    t["description"] = r.description;
    t["seed"] = r.seed;
    t["seconds"] = r.seconds;
    // The position in the whole run, by which JoinValidateReports finds overlaps and restores the
    // order.
    t["index"] = r.index;
    tests.push_back(t);
  }
  int n[5] = {0, 0, 0, 0, 0};
  for (const TestRecord& r : records) ++n[static_cast<int>(r.outcome.status)];
  json doc = {{"module", info.module},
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
  // Written only for a share. A report without this entry is read back as share 0 with count 0,
  // the whole run.
  if (info.shard_count > 0)
    doc["shard"] = {{"index", info.shard_index}, {"count", info.shard_count}};
  // The replace handler puts U+FFFD for invalid UTF-8 in a reason or note; the default handler
  // would throw and lose the report.
  return WriteText(path, doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n", error);
}

bool WriteJunit(const std::string& path, const RunInfo& info,
                const std::vector<TestRecord>& records, std::string* error) {
  int failures = 0;
  int errors = 0;
  int skipped = 0;
  // Counted ahead of the cases because the totals are attributes of the opening testsuite tag. A
  // crash or timeout is a JUnit error, while a failed test is a failure.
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
    << "      <property name=\"module\" value=\"" << Xml(info.module) << "\"/>\n"
    << "      <property name=\"strictness\" value=\"" << info.strictness << "\"/>\n"
    << "      <property name=\"seed\" value=\"" << info.seed << "\"/>\n"
    << "    </properties>\n";
  for (const TestRecord& r : records) {
    std::snprintf(time, sizeof time, "%.3f", r.seconds);
    x << "    <testcase classname=\"validate\" name=\"" << Xml(r.name) << "\" time=\"" << time
      << "\">\n";
    const std::string details = Xml(Details(r.outcome));
    // The message attribute gets only the first line, since XML parsers turn line breaks in
    // attributes into spaces; the element body holds the full details.
    const std::string first = Xml(r.outcome.reason.substr(0, r.outcome.reason.find('\n')));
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
      // A testcase without a failure, error or skipped child reads as passed in JUnit.
      case Status::Passed:
        break;
    }
    // Warnings are shown here for every status, so those of a failed test appear both here and in
    // its details.
    if (!r.outcome.notes.empty() || !r.outcome.warnings.empty()) {
      x << "      <system-out>";
      for (const std::string& w : r.outcome.warnings) x << "warning " << Xml(w) << "\n";
      for (const std::string& n : r.outcome.notes) x << Xml(n) << "\n";
      x << "</system-out>\n";
    }
    x << "    </testcase>\n";
  }
  x << "  </testsuite>\n</testsuites>\n";
  return WriteText(path, x.str(), error);
}

std::string OutcomeToJson(const Outcome& o) {
  // An indent of -1 keeps the outcome on one line, as newlines inside strings are escaped.
  return OutcomeJson(o).dump(-1, ' ', false, json::error_handler_t::replace);
}

bool RecordFromJson(const std::string& text, TestRecord* r) {
  // With exceptions turned off, a syntax error gives a discarded value to test for.
  // OutcomeFromJson parses the same text again and ignores the keys it does not know.
  const json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !OutcomeFromJson(text, &r->outcome)) return false;
  r->name = j.value("name", "");
  r->description = j.value("description", "");
  r->seed = j.value("seed", 0ull);
  r->seconds = j.value("seconds", 0.0);
  r->index = j.value("index", std::size_t{0});
  // A record without a name is refused. By then *r is already filled, so a caller must not use it
  // after false.
  return !r->name.empty();
}

bool OutcomeFromJson(const std::string& text, Outcome* o) {
  const json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  // An unknown result name fails before any field of *o is changed; the keys below are optional
  // and fall back to empty values.
  if (!ParseStatus(j.value("result", ""), &o->status)) return false;
  o->reason = j.value("reason", "");
  o->violations = j.value("violations", std::vector<std::string>{});
  o->notes = j.value("notes", std::vector<std::string>{});
  o->warnings = j.value("warnings", std::vector<std::string>{});
  return true;
}

}  // namespace validator
