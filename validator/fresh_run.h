// Running a piece of a test as if in a fresh process, for the tests that
// compare a vessel's calls across placements: natively a forked copy of the
// test's process runs it and sends back the lines it returns; on Windows
// (no fork) the module library is unloaded and loaded again first, which
// starts its static data afresh.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "validator/registry.h"

namespace validator {

// The lines `run` returns, or nullopt (with *error) when the run ended
// otherwise (a crash, a library that does not load again).
std::optional<std::vector<std::string>> RunFresh(
    TestContext& ctx, const std::function<std::vector<std::string>()>& run, std::string* error);

}  // namespace validator
