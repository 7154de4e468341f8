// Helpers shared by the fuzz targets and their replay programs.
#pragma once

#include <string>

namespace fuzz_support {

// Reports a broken property on standard error and aborts, which both the
// fuzzer and the replay program take as a failure of the input.
[[noreturn]] void Fail(const std::string& message);

// The module library: OSTREL_MODULE from the environment, else the library
// built into the folder of the running program.
std::string ModulePath();

}  // namespace fuzz_support
