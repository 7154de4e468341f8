// A file written as a run goes and finished when it ends (the host program's
// trace and timeline).
//
// A regular file (or a name with no file yet) is written through the careful
// writer: into a temporary file beside it, with the refusals of a save (a
// file whose mode grants no write, a folder), and renamed into place when the
// run ends, whether it succeeded or stopped at an error, so that only a
// killed run or a failed write leaves the old file as it was. Anything else
// (a device, a FIFO, a descriptor named /dev/fd/N, /dev/stdout) is written
// directly, as a stream.
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "files/file_writer.h"

namespace files {

class OutputStream {
 public:
  // Opens `path` for the output `what` ("trace file", "the timeline"), or
  // returns null with *error set: "PATH: cannot write WHAT: REASON", or the
  // careful writer's refusal. A relative name is taken in the start folder;
  // `check` judges a regular file as the careful writer does, when it is
  // opened and again before it is put in place (a stream is never judged).
  static std::unique_ptr<OutputStream> Open(const std::string& path, const std::string& what,
                                            std::string* error, TargetCheck check = {});
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  std::ostream& stream() { return stream_; }

  // Flushes what is written and puts the file in place. False with *error
  // set ("PATH: cannot write WHAT: REASON") when a write failed; the old file
  // is then as it was.
  bool Close(std::string* error);

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(OutputStream* owner);

   protected:
    int_type overflow(int_type c) override;
    // A block at least as large as the buffer goes straight to the file,
    // after what the buffer holds, rather than through the buffer.
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    OutputStream* owner_;
    std::vector<char> space_;
  };

  OutputStream(std::string path, std::string what);
  bool Put(const char* data, std::size_t size);  // false once a write failed

  std::string path_;
  std::string what_;
  ReplacingFile file_;  // a regular file's
  int fd_ = -1;         // a stream's
  int code_ = 0;        // the system's reason of the first failed write
  bool closed_ = false;
  Buffer buffer_;
  std::ostream stream_;
};

}  // namespace files
