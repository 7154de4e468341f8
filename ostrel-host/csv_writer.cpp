// The CSV writer: separators, quoting and numbers.
#include "ostrel-host/csv_writer.h"

#include "headless/trace_json.h"
#include "ostrel-host/host_names.h"

namespace ostrel_host {

std::string CsvWriter::Quoted(std::string_view text) {
  // The test for an empty text must come before front() and back(), which are undefined on an
  // empty string; an empty field is written as nothing at all.
  const bool needs = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!text.empty() && (text.front() == ' ' || text.front() == '\t' ||
                                        text.back() == ' ' || text.back() == '\t'));
  if (!needs) return std::string(text);
  std::string q = "\"";
  for (char c : text) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}

void CsvWriter::Separate() {
  // The comma goes before each field except a row's first, so three fields give two commas; EndRow
  // sets first_ again.
  if (!first_) out_ << ',';
  first_ = false;
}

void CsvWriter::Field(std::string_view text) {
  Separate();
  out_ << Quoted(text);
}

void CsvWriter::Number(double v) {
  Separate();
  out_ << ShortestText(v);
}

void CsvWriter::Integer(long long v) {
  Separate();
  out_ << v;
}

void CsvWriter::EndRow() {
  out_ << '\n';
  first_ = true;
}

}  // namespace ostrel_host
