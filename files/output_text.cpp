// Writing an output file whole: replaced carefully, or streamed.
#include "files/output_text.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "files/file_writer.h"

namespace files {

bool IsStreamTarget(const std::string& path) {
  // Decided by the name alone, before any look at the disk, so a temporary file is never made
  // under /dev.
  if (path.rfind("/dev/", 0) == 0) return true;
#if defined(_WIN32)
  struct _stat64 st {};
  if (_stat64(path.c_str(), &st) != 0) return false;
  return (st.st_mode & (_S_IFREG | _S_IFDIR)) == 0;
#else
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
#endif
}

bool WriteOutputText(const std::string& path, const std::string& text, std::string* error) {
  if (!IsStreamTarget(path)) return WriteFileAtomically(path, text, error);
  // Cleared so that a code left by some earlier call is not reported as the reason of this
  // failure.
  errno = 0;
  std::ofstream f(path, std::ios::binary);
  f << text;
  // Text may still be buffered until the close, so the stream is tested only after it.
  f.close();
  if (f) return true;
  const int code = errno != 0 ? errno : EIO;
  if (error != nullptr) *error = path + ": cannot write: " + std::strerror(code);
  return false;
}

}  // namespace files
