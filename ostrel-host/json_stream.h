// JSON written as a stream into a text, laid out byte for byte as
// nlohmann::json's dump(2) lays out the same document: two spaces an
// indent, "key": value, an empty object or array as {} or [], every scalar
// (numbers, strings, true, false, null) written by the library's own
// serializer. The writer of a large document (the state file) hands the
// text to its file between values, so that the document is never held
// whole.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel-host/host_names.h"

namespace ostrel_host {

class JsonStream {
 public:
  // Appends to `out`. The first value written stands `depth` levels deep
  // in the document it belongs to (0: it is the document).
  explicit JsonStream(std::string& out, std::size_t depth = 0);
  JsonStream(const JsonStream&) = delete;
  JsonStream& operator=(const JsonStream&) = delete;

  std::string& out() { return out_; }

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // A member's key, written as it is: plain text that needs no escape.
  void Key(std::string_view key);
  // A key of any text, escaped as the library escapes it.
  void KeyText(const std::string& key);

  void Number(double v);
  void Integer(long long v);
  void Unsigned(std::size_t v);
  void Bool(bool v);
  void Null();
  void String(const std::string& v);

  // A value written before at the same depth, as text.
  void Raw(std::string_view text);
  // Starts the next value and returns where its text begins in out(): what
  // is written up to the end of that value is its text (for Raw later).
  std::size_t BeginCapture();

 private:
  void Open();  // what comes before a value: the separator and indent
  void Indent(std::size_t depth);
  void Close(char bracket);
  void Scalar(const nlohmann::ordered_json& v);

  struct Level {
    bool empty = true;
  };
  std::string& out_;
  std::size_t base_;
  std::vector<Level> levels_;
  bool opened_ = false;  // the next value's separator and indent are written
  nlohmann::detail::serializer<nlohmann::ordered_json> serializer_;
};

}  // namespace ostrel_host
