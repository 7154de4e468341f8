// Scenario files: parsing, formatting, and writing a file all at once.

#include "headless/scenario_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string_view>

#include "headless/text_words.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace headless {

const ScenarioBlock* ScenarioFile::Find(const std::string& vessel) const {
  for (const ScenarioBlock& b : blocks) {
    if (b.vessel == vessel) return &b;
  }
  return nullptr;
}

namespace {

// A carriage return separates words like a blank (see text_words.h), so that
// no vessel name holds one: a name ending in one would not survive being
// written back.
using detail::IsBlank;

std::string_view TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

std::string At(const std::string& file, int line, const std::string& message) {
  return file + ":" + std::to_string(line) + ": " + message;
}

}  // namespace

std::optional<ScenarioFile> ParseScenario(const std::string& file_name, const std::string& text,
                                          std::string* error) {
  auto fail = [&](int line, const std::string& message) -> std::optional<ScenarioFile> {
    if (error != nullptr) *error = At(file_name, line, message);
    return std::nullopt;
  };

  ScenarioFile file;
  file.file_name = file_name;
  ScenarioBlock* open = nullptr;  // the block being read, if any

  std::size_t pos = 0;
  int number = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view raw(text.data() + pos, end - pos);
    pos = end + 1;
    ++number;
    // Every carriage return at the end goes with the line ending: a line kept
    // with one there could not be written back, as FormatScenario's line
    // would then end in "\r\n" and read back without it.
    while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

    const std::string_view body = TrimLeft(raw);
    const std::vector<std::string_view> words = detail::SplitWords(body);
    const std::string_view first = words.empty() ? std::string_view() : words.front();

    if (open != nullptr) {
      if (first == "END_VESSEL") {
        if (words.size() != 1) return fail(number, "END_VESSEL takes nothing after it");
        open = nullptr;
        continue;
      }
      if (first == "BEGIN_VESSEL") {
        return fail(number, "BEGIN_VESSEL inside the block of " + open->vessel +
                                " (begun at line " + std::to_string(open->begin_line) + ")");
      }
      open->lines.push_back(ScenarioLine{std::string(body), number});
      continue;
    }

    if (words.empty() || body.front() == '#') continue;
    if (first == "BEGIN_VESSEL") {
      if (words.size() < 2) return fail(number, "BEGIN_VESSEL needs a vessel name");
      if (words.size() > 2) return fail(number, "BEGIN_VESSEL takes one vessel name, one word");
      const std::string name(words[1]);
      if (const ScenarioBlock* earlier = file.Find(name)) {
        return fail(number, "a second block for vessel " + name + " (the first begins at line " +
                                std::to_string(earlier->begin_line) + ")");
      }
      open = &file.blocks.emplace_back();
      open->vessel = name;
      open->begin_line = number;
      continue;
    }
    if (first == "END_VESSEL") return fail(number, "END_VESSEL without BEGIN_VESSEL");
    return fail(number, "expected BEGIN_VESSEL, a comment or a blank line, found \"" +
                            std::string(first) + "\"");
  }
  if (open != nullptr) {
    return fail(open->begin_line, "the block of " + open->vessel + " has no END_VESSEL");
  }
  return file;
}

std::optional<ScenarioFile> ReadScenarioFile(const std::string& path, std::string* error) {
  // Binary mode: the parser handles both line endings itself, so a file reads
  // the same on every platform.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error != nullptr)
      *error = path + ": cannot open the scenario file: " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    if (error != nullptr) *error = path + ": cannot read the scenario file";
    return std::nullopt;
  }
  return ParseScenario(path, content.str(), error);
}

std::string FormatScenario(const std::vector<ScenarioBlock>& blocks) {
  std::string out;
  for (const ScenarioBlock& b : blocks) {
    out += "BEGIN_VESSEL ";
    out += b.vessel;
    out += '\n';
    for (const ScenarioLine& l : b.lines) {
      out += "  ";
      out += l.text;
      out += '\n';
    }
    out += "END_VESSEL\n";
  }
  return out;
}

namespace {

std::string RandomSuffix() {
  static std::mt19937 gen{std::random_device{}()};
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::uniform_int_distribution<int> pick(0, 35);
  std::string s(6, '0');
  for (char& c : s) c = kDigits[pick(gen)];
  return s;
}

#if defined(_WIN32)
int OpenNew(const std::string& name) {
  int fd = -1;
  _sopen_s(&fd, name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYRW,
           _S_IREAD | _S_IWRITE);
  return fd;
}
int WriteSome(int fd, const char* p, std::size_t n) {
  return _write(fd, p, static_cast<unsigned int>(n > 0x40000000 ? 0x40000000 : n));
}
bool SyncAndClose(int fd) {
  const bool synced = _commit(fd) == 0;
  return _close(fd) == 0 && synced;
}
bool MoveIntoPlace(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;  // reported through errno
  return false;
}
#else
int OpenNew(const std::string& name) {
  // Created as an ordinary file would be, under the process's file-mode mask.
  return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
ssize_t WriteSome(int fd, const char* p, std::size_t n) { return write(fd, p, n); }
bool SyncAndClose(int fd) {
  const bool synced = fsync(fd) == 0;
  return close(fd) == 0 && synced;
}
bool MoveIntoPlace(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}
#endif

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error) {
  auto fail = [&](const std::string& what, int code) {
    if (error != nullptr) *error = path + ": " + what + ": " + std::strerror(code);
    return false;
  };

  // A temporary file in the target's folder, so that the final rename stays
  // within one file system.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path + ".tmp-" + RandomSuffix();
    fd = OpenNew(temp);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return fail("cannot create a temporary file beside it", errno);

  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const auto n = WriteSome(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      (void)SyncAndClose(fd);
      (void)std::remove(temp.c_str());
      return fail("cannot write", code);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (!SyncAndClose(fd)) {
    const int code = errno;
    (void)std::remove(temp.c_str());
    return fail("cannot write", code);
  }
  if (!MoveIntoPlace(temp, path)) {
    const int code = errno;
    (void)std::remove(temp.c_str());
    return fail("cannot replace the file", code);
  }
  return true;
}

}  // namespace headless
