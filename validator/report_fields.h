// Reading a JSON report's fields with their types checked: each getter
// takes a field of the object it was given, and the first field missing or
// of another type is told as "FILE: field 'tests[3].result' must be a
// string", so that a report a hand or a module altered is an error naming
// it, never a crash.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace validator {

class ReportFields {
 public:
  // `where` names the file; `path` the object within it ("" for the whole
  // document, "tests[3]" for a test's record).
  ReportFields(const nlohmann::json& object, std::string where, std::string path = "");

  bool Text(const char* name, std::string* out);
  bool Count(const char* name, unsigned long long* out);  // a whole number >= 0
  bool Int(const char* name, int* out);                   // a whole number of an int's range
  bool Number(const char* name, double* out);
  bool Flag(const char* name, bool* out);
  bool Texts(const char* name, std::vector<std::string>* out);
  // The field as an object or an array, for reading further.
  const nlohmann::json* Object(const char* name);
  const nlohmann::json* Array(const char* name);
  bool Has(const char* name) const;
  // Records that the field `name` breaks the report's form: "must ...".
  bool Reject(const char* name, const std::string& must);

  // The path of a field of this object, for a ReportFields of its own.
  std::string PathOf(const std::string& name) const;
  const std::string& where() const { return where_; }
  // The first error, "" while every field read was as it should be.
  const std::string& error() const { return error_; }
  bool ok() const { return error_.empty(); }

 private:
  const nlohmann::json* Field(const char* name, const char* must);

  const nlohmann::json& object_;
  std::string where_;
  std::string path_;
  std::string error_;
};

}  // namespace validator
