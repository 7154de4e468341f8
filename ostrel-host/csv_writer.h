// Rows of comma-separated values, quoted so that any text survives.
//
// A field that holds a comma, a double quote, a line break or a blank at
// either end is written between double quotes, with each double quote in it
// doubled; every other field is written as it is. Rows end with "\n". The
// rows are appended to a text that its owner hands to the file.
#pragma once

#include <string>
#include <string_view>

#include "ostrel-host/host_names.h"

namespace ostrel_host {

class CsvWriter {
 public:
  explicit CsvWriter(std::string& out) : out_(out) {}

  void Field(std::string_view text);
  // A number as the shortest text that reads back as the same double.
  void Number(double v);
  void Integer(long long v);
  void Empty() { Field({}); }
  void EndRow();

  // The field as it is written.
  static std::string Quoted(std::string_view text);

 private:
  void Separate();

  std::string& out_;
  bool first_ = true;
};

}  // namespace ostrel_host
