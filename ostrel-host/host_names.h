// The host library's names, which the program's code uses as its own: the
// program (namespace ostrel_host) is written against the host library's
// session, commands, descriptions and call log throughout.
#pragma once

namespace headless {}

namespace ostrel_host {
using namespace headless;  // NOLINT(google-build-using-namespace)
}  // namespace ostrel_host
