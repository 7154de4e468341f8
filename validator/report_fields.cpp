// Typed reading of a JSON report's fields.
#include "validator/report_fields.h"

#include <climits>
#include <utility>

namespace validator {

using nlohmann::json;

// Reads typed fields out of one JSON object and remembers only the first thing wrong. The getters
// go through Field, which gives null once an error is set, so a caller may read a run of fields
// and check ok() once at the end. A value that is no object is an error from the start, which
// makes every later read fail. Outputs are written only after the type check, so a failed read
// leaves the caller's value alone. The object is held by reference and must outlive the reader.
ReportFields::ReportFields(const json& object, std::string where, std::string path)
    : object_(object), where_(std::move(where)), path_(std::move(path)) {
  if (!object_.is_object()) {
    error_ = where_ + ": " + (path_.empty() ? std::string("the report") : "field '" + path_ + "'") +
             " must be an object";
  }
}

std::string ReportFields::PathOf(const std::string& name) const {
  // Path "tests[3]" and name "result" give "tests[3].result"; at the top of the document the name
  // stands alone.
  return path_.empty() ? name : path_ + "." + name;
}

// Keeps an earlier error over a new one, and returns false so that a getter can end with it.
bool ReportFields::Reject(const char* name, const std::string& must) {
  if (error_.empty()) error_ = where_ + ": field '" + PathOf(name) + "' " + must;
  return false;
}

// Records no error, so an optional field can be asked for before it is read.
bool ReportFields::Has(const char* name) const {
  return object_.is_object() && object_.contains(name);
}

const json* ReportFields::Field(const char* name, const char* must) {
  if (!error_.empty()) return nullptr;
  const auto it = object_.find(name);
  if (it == object_.end()) {
    Reject(name, std::string("is missing (it must be ") + must + ")");
    return nullptr;
  }
  // Points into the caller's JSON, so it is valid only while that stays unchanged.
  return &*it;
}

bool ReportFields::Text(const char* name, std::string* out) {
  const json* f = Field(name, "a string");
  if (f == nullptr) return false;
  if (!f->is_string()) return Reject(name, "must be a string");
  *out = f->get<std::string>();
  return true;
}

bool ReportFields::Count(const char* name, unsigned long long* out) {
  const json* f = Field(name, "a whole number");
  if (f == nullptr) return false;
  if (f->is_number_unsigned()) {
    *out = f->get<unsigned long long>();
    return true;
  }
  // The library keeps parsed non-negative numbers as unsigned, but a value built from a signed int
  // is signed, so both are taken. -1 and 5.0 are refused.
  if (f->is_number_integer() && f->get<long long>() >= 0) {
    *out = static_cast<unsigned long long>(f->get<long long>());
    return true;
  }
  return Reject(name, "must be a whole number, 0 or more");
}

bool ReportFields::Int(const char* name, int* out) {
  const json* f = Field(name, "a whole number");
  if (f == nullptr) return false;
  if (!f->is_number_integer()) return Reject(name, "must be a whole number");
  // An unsigned value is compared in its own type: 18446744073709551615 read as long long would
  // turn into -1 and seem to fit.
  if (f->is_number_unsigned() ? f->get<unsigned long long>() > INT_MAX
                              : (f->get<long long>() > INT_MAX || f->get<long long>() < INT_MIN)) {
    return Reject(name, "is out of range");
  }
  *out = f->is_number_unsigned() ? static_cast<int>(f->get<unsigned long long>())
                                 : static_cast<int>(f->get<long long>());
  return true;
}

bool ReportFields::Number(const char* name, double* out) {
  const json* f = Field(name, "a number");
  if (f == nullptr) return false;
  // Whole numbers pass as well, so 3 is read as 3.0.
  if (!f->is_number()) return Reject(name, "must be a number");
  *out = f->get<double>();
  return true;
}

bool ReportFields::Flag(const char* name, bool* out) {
  const json* f = Field(name, "true or false");
  if (f == nullptr) return false;
  if (!f->is_boolean()) return Reject(name, "must be true or false");
  *out = f->get<bool>();
  return true;
}

bool ReportFields::Texts(const char* name, std::vector<std::string>* out) {
  const json* f = Field(name, "an array of strings");
  if (f == nullptr) return false;
  if (!f->is_array()) return Reject(name, "must be an array of strings");
  // Gathered aside, so that a wrong element halfway leaves *out untouched.
  std::vector<std::string> texts;
  for (const json& e : *f) {
    if (!e.is_string()) return Reject(name, "must be an array of strings");
    texts.push_back(e.get<std::string>());
  }
  *out = std::move(texts);
  return true;
}

// Null means missing, of another type, or an earlier error. To read on, give the result to a new
// ReportFields with PathOf(name) as its path; that reader keeps its own error.
const json* ReportFields::Object(const char* name) {
  const json* f = Field(name, "an object");
  if (f == nullptr) return nullptr;
  if (!f->is_object()) {
    Reject(name, "must be an object");
    return nullptr;
  }
  return f;
}

// An empty array is a valid result, and the elements' types are left for the caller to check.
const json* ReportFields::Array(const char* name) {
  const json* f = Field(name, "an array");
  if (f == nullptr) return nullptr;
  if (!f->is_array()) {
    Reject(name, "must be an array");
    return nullptr;
  }
  return f;
}

}  // namespace validator
