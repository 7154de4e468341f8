// Writing a run's output as the run goes: to a temporary file renamed into
// place at the end of the run, or straight to a stream.
#include "files/output_stream.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "files/start_folder.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace files {
namespace {

// Text put into the stream gathers in a 64 KiB buffer, which hands it to Put; Put writes it to the
// descriptor when fd_ is set and to the careful writer otherwise. Open settles that route once,
// from what the name leads to. The first failure is kept in code_, after which Put refuses
// everything, so that Close can report it. Close has to come before destruction, because the
// destructor flushes nothing.
constexpr std::size_t kBufferBytes = 1 << 16;

#if defined(_WIN32)
constexpr const char* kSeparators = "/\\:";
#else
constexpr const char* kSeparators = "/";
#endif

#if !defined(_WIN32)
// The descriptor a name stands for (/dev/fd/N, /proc/self/fd/N, /dev/stdout,
// /dev/stderr), or -1: the output then goes to that descriptor, at its
// offset, as a shell's redirection would.
int DescriptorNamed(const std::string& path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::size_t n = std::strlen(prefix);
    // At most nine digits are taken, so the largest number, 999999999, still fits an int. For
    // "/dev/fd/12", fd goes 0, 1, 12.
    if (path.compare(0, n, prefix) != 0 || path.size() == n || path.size() > n + 9) continue;
    int fd = 0;
    for (std::size_t i = n; i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9') return -1;
      fd = fd * 10 + (path[i] - '0');
    }
    return fd;
  }
  return -1;
}
#endif

// Opens a stream target; -1 with errno set on failure.
int OpenStream(const std::string& path) {
#if defined(_WIN32)
  return _open(SystemName(path).c_str(), _O_WRONLY | _O_BINARY);
#else
  const int named = DescriptorNamed(path);
  // The duplicate shares the offset of the named descriptor, and closing it in the destructor
  // leaves the original open. Its number is 3 or above, so it cannot take the place of a closed
  // standard stream.
  if (named >= 0) return fcntl(named, F_DUPFD_CLOEXEC, 3);
  return openat(StartFolder(), path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
#endif
}

// Whether `path` is written as a stream; sets *folder for a folder.
bool IsStream(const std::string& path, bool* folder) {
#if defined(_WIN32)
  struct _stat64 st {};
  if (_stat64(SystemName(path).c_str(), &st) != 0) return false;
  *folder = (st.st_mode & _S_IFDIR) != 0;
  return !*folder && (st.st_mode & _S_IFREG) == 0;
#else
  // Asked before the stat, so that a descriptor open on a regular file is still written through
  // and not replaced by a rename.
  if (DescriptorNamed(path) >= 0) return true;
  struct stat st {};
  // A name with no file yet is no stream; *folder is then left untouched, so the caller has to set
  // it to false beforehand.
  if (fstatat(StartFolder(), path.c_str(), &st, 0) != 0) return false;
  *folder = S_ISDIR(st.st_mode);
  return !*folder && !S_ISREG(st.st_mode);
#endif
}

// Why the folder that `path` lies in cannot hold it (the system's error
// code), or 0.
int FolderMissing(const std::string& path) {
  const auto slash = path.find_last_of(kSeparators);
  // Gives "." for "trace.txt", "/" for "/trace.txt" and "out" for "out/trace.txt".
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string(1, path[0])
                                                        : path.substr(0, slash);
  return NotAFolder(folder);
}

}  // namespace

std::unique_ptr<OutputStream> OutputStream::Open(const std::string& path, const std::string& what,
                                                 std::string* error, TargetCheck check) {
  std::unique_ptr<OutputStream> out(new OutputStream(path, what));
  auto fail = [&](int code) {
    *error = path + ": cannot write " + what + ": " + std::strerror(code);
    return nullptr;
  };
  bool folder = false;
  if (IsStream(path, &folder)) {
    out->fd_ = OpenStream(path);
    if (out->fd_ < 0) return fail(errno);
  } else if (folder) {
    return fail(EISDIR);
  } else if (const int code = FolderMissing(path); code != 0) {
    return fail(code);
  } else if (!out->file_.Open(path, "run", error, std::move(check))) {
    return nullptr;
  }
  return out;
}

OutputStream::OutputStream(std::string path, std::string what)
    : path_(std::move(path)), what_(std::move(what)), buffer_(this), stream_(&buffer_) {}

OutputStream::~OutputStream() {
  if (fd_ >= 0) {
#if defined(_WIN32)
    (void)_close(fd_);
#else
    (void)close(fd_);
#endif
  }
}

bool OutputStream::Put(const char* data, std::size_t size) {
  if (code_ != 0) return false;
  if (fd_ < 0) {
    if (file_.Write(data, size)) return true;
    // Zero in code_ means that no write has failed, so EIO stands in when the writer has no code
    // to give.
    code_ = file_.error_code() != 0 ? file_.error_code() : EIO;
    return false;
  }
  while (size > 0) {
#if defined(_WIN32)
    const int n =
        _write(fd_, data, static_cast<unsigned int>(size > 0x40000000 ? 0x40000000 : size));
#else
    const ssize_t n = write(fd_, data, size);
#endif
    if (n < 0) {
      if (errno == EINTR) continue;
      code_ = errno;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool OutputStream::Close(std::string* error) {
  if (closed_) return code_ == 0;
  closed_ = true;
  stream_.flush();
  // Read after the flush, which may be the first write to fail. An error set on the stream without
  // a failed Put shows only in good(), and is reported as EIO.
  const bool written = code_ == 0 && stream_.good();
  if (!written) {
    file_.Abandon();
    *error = path_ + ": cannot write " + what_ + ": " + std::strerror(code_ != 0 ? code_ : EIO);
    return false;
  }
  if (fd_ < 0) return file_.Commit(error);
  return true;
}

OutputStream::Buffer::Buffer(OutputStream* owner) : owner_(owner), space_(kBufferBytes) {
  setp(space_.data(), space_.data() + space_.size());
}

OutputStream::Buffer::int_type OutputStream::Buffer::overflow(int_type c) {
  // Emptying the buffer first makes room for c. An eof argument carries no character, so the call
  // is then only a flush.
  if (sync() != 0) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize OutputStream::Buffer::xsputn(const char* s, std::streamsize n) {
  // A block of 65535 bytes still goes through the buffer, one of 65536 does not. The 0 returned on
  // failure makes the ostream set badbit, which Close sees through good().
  if (n < static_cast<std::streamsize>(space_.size())) return std::streambuf::xsputn(s, n);
  if (sync() != 0 || !owner_->Put(s, static_cast<std::size_t>(n))) return 0;
  return n;
}

int OutputStream::Buffer::sync() {
  const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
  const bool ok = n == 0 || owner_->Put(pbase(), n);
  // Done after a failure too: the unwritten bytes are dropped, and Put refuses whatever follows
  // them.
  setp(space_.data(), space_.data() + space_.size());
  return ok ? 0 : -1;
}

}  // namespace files
