// The crash record: written by the fatal-signal handler, read by the parent.

#include "headless/crash_record.h"

#include <cstring>
#include <fstream>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

#include "headless/handles.h"
#include "headless/host.h"

namespace headless {

#if !defined(_WIN32)
namespace {

// Null until OpenCrashRecord has mapped the file. The handlers that write through it are installed
// after that, so they need no null check.
char* g_page = nullptr;

// Appends to the page what fits, at *at; nothing here allocates or locks.
void Put(std::size_t* at, const char* text, std::size_t n) {
  // The last byte is kept back for the closing NUL, so *at never passes kCrashRecordBytes - 1.
  // With *at 4090 and ten bytes to add, room is 5: five are copied, *at becomes 4095 and later
  // text is dropped.
  const std::size_t room = kCrashRecordBytes - 1 - *at;
  if (n > room) n = room;
  std::memcpy(g_page + *at, text, n);
  *at += n;
}

void PutText(std::size_t* at, const char* text) { Put(at, text, std::strlen(text)); }

// Bytes of a scenario line, anything but printable ASCII as \xHH.
void PutEscaped(std::size_t* at, const std::string& text, std::size_t most) {
  constexpr char kHex[] = "0123456789abcdef";
  const std::size_t n = text.size() < most ? text.size() : most;
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The quote is escaped because it would end the quoted text, the backslash because it starts
    // an escape. A tab, 0x09, comes out as \x09: the high half picks '0', the low half '9'.
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      Put(at, text.data() + i, 1);
    } else {
      const char esc[4] = {'\\', 'x', kHex[b >> 4], kHex[b & 0xF]};
      Put(at, esc, 4);
    }
  }
  if (text.size() > most) PutText(at, "...");
}

void OnFatalSignal(int sig) {
  Host* host = handles::g_host;
  std::size_t at = 0;
  // When no callback is running nothing is put, and the record is the empty text.
  if (host != nullptr && host->Callback() != nullptr) {
    char number[32];
    PutText(&at, "in ");
    PutText(&at, host->Callback());
    PutText(&at, " of vessel ");
    const std::string& vessel = host->VesselName(handles::Bits(host->ActiveVessel()));
    PutEscaped(&at, vessel, 80);
    const int n = std::snprintf(number, sizeof number, " in frame %llu",
                                static_cast<unsigned long long>(host->FrameNumber()));
    if (n > 0) Put(&at, number, static_cast<std::size_t>(n));
    const ScenarioRecord* s =
        host->Reading() != nullptr ? host->Scenario(host->Reading()) : nullptr;
    // The line reported is next - 1: with next 0 there is none yet, and next equal to the line
    // count still gives the last line.
    if (s != nullptr && s->next > 0 && s->next <= s->lines.size()) {
      const int m = std::snprintf(number, sizeof number, ", at line %d of its block: \"",
                                  s->lines[s->next - 1].line_number);
      if (m > 0) Put(&at, number, static_cast<std::size_t>(m));
      PutEscaped(&at, s->lines[s->next - 1].text, 160);
      PutText(&at, "\"");
    }
  }
  g_page[at] = '\0';
  // The handler was reset on entry: the signal now ends the process.
  raise(sig);
}

}  // namespace

bool OpenCrashRecord(const std::string& path, std::string* error) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // The file needs its full length before it is mapped: touching a mapped page past the end of the
  // file raises SIGBUS.
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(kCrashRecordBytes)) != 0) {
    *error = path + ": cannot make the crash record: " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  void* page = mmap(nullptr, kCrashRecordBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (page == MAP_FAILED) {
    *error = path + ": cannot map the crash record: " + std::strerror(errno);
    return false;
  }
  g_page = static_cast<char*>(page);
  // A stack of its own, so that a stack overflow is recorded too.
  static char alternate[1 << 16];
  stack_t stack{};
  stack.ss_sp = alternate;
  stack.ss_size = sizeof alternate;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  // SA_RESETHAND restores the default action as the handler is entered, which lets its raise() end
  // the process instead of running the handler again.
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &action, nullptr);
  return true;
}

#else

bool OpenCrashRecord(const std::string&, std::string*) { return true; }

#endif

std::string ReadCrashRecord(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string text(kCrashRecordBytes, '\0');
  f.read(text.data(), static_cast<std::streamsize>(text.size()));
  // gcount is 0 for a file that did not open, which gives "" in the end; a shorter file gives the
  // bytes it has.
  text.resize(static_cast<std::size_t>(f.gcount()));
  return text.substr(0, text.find('\0'));
}

}  // namespace headless
