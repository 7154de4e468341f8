// Where a child crashed, as people read it: the crash record's module
// offsets ("module+0x1a2b") resolved to the function and the source line
// by binutils' addr2line where the module library has symbols, the offset
// alone where it has none (or addr2line is missing). addr2line runs as a
// child of its own, with a time limit, so that a module's hostile debugging
// data cannot harm the validator.
#pragma once

#include <string>

namespace validator {

// The record with each "module+0xOFFSET" replaced by "FUNCTION (FILE:LINE,
// module offset 0xOFFSET)" or, where the library has no line for it (it is
// stripped), "module offset 0xOFFSET".
std::string ResolveCrashPlaces(const std::string& record, const std::string& module_path);

}  // namespace validator
