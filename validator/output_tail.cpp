// The end of a child's output, read without reading the rest.
#include "validator/output_tail.h"

#include <fstream>
#include <ios>

namespace validator {

// Opens the file at its end to learn its size, then steps back at most kTailBytes before reading.
std::string ReadTail(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return "";
  const std::streamoff size = f.tellg();
  if (size < 0) return "";
  const auto bytes = static_cast<std::streamoff>(kTailBytes);
  const std::streamoff from = size > bytes ? size - bytes : 0;
  f.seekg(from);
  std::string text(static_cast<std::size_t>(size - from), '\0');
  f.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Keeps only what was really read, so that a short read leaves no zero bytes at the end.
  text.resize(static_cast<std::size_t>(f.gcount()));
  return from > 0 ? "[...]" + text : text;
}

}  // namespace validator
