// The end of a child's output, kept as the output is read.
#pragma once

#include <cstddef>
#include <string>

namespace validator {

// The most of a child's output a report keeps: a module that prints without
// end costs the validator no more than this.
inline constexpr std::size_t kTailBytes = 4096;

// The last kTailBytes of everything added.
class OutputTail {
 public:
  void Add(const char* bytes, std::size_t n);
  // What is kept, "[...]" before it when more was added; it starts on a
  // character's first byte (the bytes of a UTF-8 character cut at its front
  // are left out).
  std::string Text() const;

 private:
  std::string kept_;
  bool cut_ = false;
};

// The last kTailBytes of the file at `path` ("" when it cannot be read), as
// an OutputTail keeps them.
std::string ReadTail(const std::string& path);

}  // namespace validator
