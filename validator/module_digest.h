// The SHA-256 of a module library's file, which every report carries, so
// that shares of a run are known to have tested the same build even where
// one path held different builds.
#pragma once

#include <string>

namespace validator {

// The digest as 64 lowercase hex digits; "" (with *error) when the file
// cannot be read.
std::string FileSha256(const std::string& path, std::string* error);

}  // namespace validator
