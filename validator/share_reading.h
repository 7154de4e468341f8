// Reading a share's JSON report for a join, as validate and fuzz both do.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "validator/report_fields.h"
#include "validator/shards.h"

namespace validator {

// A share's JSON report: read within the bounds of a script, parsed, of
// the report's format and of `command`; false with *error otherwise.
bool ReadShareReport(const std::string& path, const char* command, nlohmann::json* doc,
                     std::string* error);
// The share's index and number of shares from the report's "shard" field (a
// report without one is the whole run: share 0 of 1).
bool ReadShareIndex(ReportFields& fields, const std::string& path, Shard* out, std::string* error);

}  // namespace validator
