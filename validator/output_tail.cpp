// The end of a child's output.
#include "validator/output_tail.h"

#include <fstream>
#include <ios>

namespace validator {

void OutputTail::Add(const char* bytes, std::size_t n) {
  if (n >= kTailBytes) {
    cut_ = cut_ || !kept_.empty() || n > kTailBytes;
    kept_.assign(bytes + (n - kTailBytes), kTailBytes);
    return;
  }
  kept_.append(bytes, n);
  // Trimmed once it holds twice the tail, so that a stream of small writes
  // costs no more than a copy of the tail per tail's worth of output.
  if (kept_.size() >= 2 * kTailBytes) {
    kept_.erase(0, kept_.size() - kTailBytes);
    cut_ = true;
  }
}

std::string OutputTail::Text() const {
  std::size_t from = kept_.size() > kTailBytes ? kept_.size() - kTailBytes : 0;
  const bool cut = cut_ || from > 0;
  if (cut) {
    // At most three continuation bytes begin a cut character.
    for (int i = 0;
         i < 3 && from < kept_.size() && (static_cast<unsigned char>(kept_[from]) & 0xC0) == 0x80;
         ++i) {
      ++from;
    }
  }
  return cut ? "[...]" + kept_.substr(from) : kept_;
}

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
  text.resize(static_cast<std::size_t>(f.gcount()));
  OutputTail tail;
  if (from > 0) tail.Add(std::string(kTailBytes + 1, ' ').data(), kTailBytes + 1);
  tail.Add(text.data(), text.size());
  return tail.Text();
}

}  // namespace validator
