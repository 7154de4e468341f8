// Choosing the containment of a run's children.
#include "validator/containment.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "validator/descendants.h"
#include "validator/sandbox.h"

namespace validator {

namespace fs = std::filesystem;

bool Contain(const ContainmentOptions& o, Containment* out, std::string* error) {
  // Refusals come first, so options that exclude each other leave both this process and *out as
  // they were.
  if (o.sandbox && o.no_sandbox) {
    *error = "--sandbox and --no-sandbox exclude each other";
    return false;
  }
#if defined(OSTREL_SANITIZED)
  if (o.child_memory_mib > 0) {
    *error =
        "--child-memory: no address-space limit in a sanitised build (its shadow memory needs "
        "far more address space than it uses)";
    return false;
  }
#endif
  ContainDescendants();
  *out = Containment{};
  // MiB to bytes: the default 4096 becomes 4294967296, and 0 stays 0, which the child's spec reads
  // as no limit.
  out->memory_bytes = static_cast<std::size_t>(o.child_memory_mib) << 20;
  return ChooseSandbox(o.sandbox, o.no_sandbox, &out->sandbox, &out->note, error);
}

std::string ContainmentText(const Containment& c) {
  // Each part brings its own leading comma, so the caller can append the text as it is; the note
  // counts only without the sandbox.
  std::string text = c.sandbox ? ", sandboxed" : (c.note.empty() ? "" : ", " + c.note);
#if !defined(_WIN32)
  text += c.memory_bytes > 0
              ? ", children's memory limit " + std::to_string(c.memory_bytes >> 20) + " MiB"
              : ", no memory limit";
#endif
  return text;
}

std::string MakeWorkFolder(const std::string& prefix, std::string* error) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path p =
        fs::temp_directory_path() / (prefix + std::to_string(random()) + std::to_string(attempt));
    std::error_code ec;
    // False without an exception when the name is already taken or creation fails; the next
    // attempt then draws a new name, so a folder returned is one this call made.
    if (fs::create_directory(p, ec)) {
      fs::permissions(p, fs::perms::owner_all, ec);
      return p.string();
    }
  }
  *error = "cannot make a temporary folder in " + fs::temp_directory_path().string();
  return "";
}

}  // namespace validator
