// The CSV writer: separators, quoting and numbers.
#include "ostrel-host/csv_writer.h"

#include <charconv>

#include "ostrel-host/host_names.h"

namespace ostrel_host {

namespace {

// An empty text needs no quotes, and testing for it first keeps front() and back() from being
// called on nothing.
bool NeedsQuotes(std::string_view text) {
  return text.find_first_of(",\"\r\n") != std::string_view::npos ||
         (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' ||
                            text.back() == '\t'));
}

}  // namespace

std::string CsvWriter::Quoted(std::string_view text) {
  if (!NeedsQuotes(text)) return std::string(text);
  std::string q = "\"";
  for (char c : text) {
    // A double quote is written twice, so the field a"b comes out as "a""b".
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}

void CsvWriter::Separate() {
  if (!first_) out_ += ',';
  first_ = false;
}

void CsvWriter::Field(std::string_view text) {
  Separate();
  if (NeedsQuotes(text)) {
    out_ += Quoted(text);
  } else {
    out_ += text;
  }
}

// The separator goes first, so a value that could not be formatted still leaves an empty field and
// later columns keep their places. to_chars ignores the locale, so the decimal mark is a point.
void CsvWriter::Number(double v) {
  Separate();
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec == std::errc()) out_.append(buf, end);
}

void CsvWriter::Integer(long long v) {
  Separate();
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec == std::errc()) out_.append(buf, end);
}

void CsvWriter::EndRow() {
  out_ += '\n';
  first_ = true;
}

}  // namespace ostrel_host
