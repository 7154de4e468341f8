// The JSON stream: nlohmann's pretty layout, value by value.
#include "ostrel-host/json_stream.h"

#include "ostrel-host/host_names.h"

namespace ostrel_host {

using Json = nlohmann::ordered_json;

// Appends JSON to the caller's string while a stack of open levels decides the commas, line breaks
// and indents. Each value first passes through Open, which writes the separator unless a key or
// BeginCapture has already done so and set opened_. The serializer writes to the same string, so
// scalars and punctuation stay in order.
JsonStream::JsonStream(std::string& out, std::size_t depth)
    : out_(out), base_(depth), serializer_(nlohmann::detail::output_adapter<char>(out), ' ') {}

void JsonStream::Indent(std::size_t depth) { out_.append(2 * depth, ' '); }

void JsonStream::Open() {
  if (opened_) {
    opened_ = false;
    return;
  }
  if (levels_.empty()) return;  // the outermost value
  // An element of an array.
  Level& level = levels_.back();
  out_ += level.empty ? "\n" : ",\n";
  level.empty = false;
  // With base_ 1 and one open array, an element is indented two levels, four spaces.
  Indent(base_ + levels_.size());
}

void JsonStream::Key(std::string_view key) {
  Level& level = levels_.back();
  out_ += level.empty ? "\n" : ",\n";
  level.empty = false;
  Indent(base_ + levels_.size());
  out_ += '"';
  out_ += key;
  out_ += "\": ";
  opened_ = true;
}

void JsonStream::KeyText(const std::string& key) {
  Level& level = levels_.back();
  out_ += level.empty ? "\n" : ",\n";
  level.empty = false;
  Indent(base_ + levels_.size());
  // Scalar is called directly, since String would run Open and write a second separator.
  Scalar(Json(key));
  out_ += ": ";
  opened_ = true;
}

void JsonStream::BeginObject() {
  Open();
  out_ += '{';
  levels_.push_back({});
}

void JsonStream::BeginArray() {
  Open();
  out_ += '[';
  levels_.push_back({});
}

void JsonStream::Close(char bracket) {
  // Read before the pop, which destroys the level.
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) {
    out_ += '\n';
    // The level is already popped, so the bracket lines up with the line that opened it.
    Indent(base_ + levels_.size());
  }
  out_ += bracket;
}

void JsonStream::EndObject() { Close('}'); }
void JsonStream::EndArray() { Close(']'); }

void JsonStream::Scalar(const Json& v) { serializer_.dump(v, false, false, 0); }

void JsonStream::Number(double v) {
  Open();
  Scalar(Json(v));
}

void JsonStream::Integer(long long v) {
  Open();
  Scalar(Json(v));
}

void JsonStream::Unsigned(std::size_t v) {
  Open();
  Scalar(Json(v));
}

void JsonStream::Bool(bool v) {
  Open();
  Scalar(Json(v));
}

void JsonStream::Null() {
  Open();
  Scalar(Json(nullptr));
}

void JsonStream::String(const std::string& v) {
  Open();
  Scalar(Json(v));
}

void JsonStream::Raw(std::string_view text) {
  Open();
  out_ += text;
}

std::size_t JsonStream::BeginCapture() {
  Open();
  // The separator is out already, so the captured text starts at the value itself and Raw can
  // repeat it after a separator of its own.
  opened_ = true;
  return out_.size();
}

}  // namespace ostrel_host
