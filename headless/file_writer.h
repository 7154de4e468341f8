// Writing a whole file so that a reader sees the old content or the new, never
// a part of either.
#pragma once

#include <string>

#include "host/host_api.h"

namespace headless {

// Writes text to path through a temporary file in the same folder renamed
// into place, so a failed write leaves any earlier file intact.
HOST_API bool WriteFileAtomically(const std::string& path, const std::string& text,
                                  std::string* error);

}  // namespace headless
