// The crash record: written by the fatal-signal handler into the channel.

#include "headless/crash_record.h"

#include <cstdint>
#include <cstring>

#if !defined(_WIN32)
#include <execinfo.h>
#include <link.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#else
#include <io.h>
#endif

#include "headless/handles.h"
#include "headless/host.h"

namespace headless {

namespace {

int g_fd = -1;
// The process that set the channel: a copy of it (a fork of the module's,
// or a fresh run's) writes no record into its parent's channel.
#if defined(_WIN32)
bool Owner() { return true; }
#else
pid_t g_owner = 0;
bool Owner() { return g_owner == getpid(); }
#endif
char g_token[65] = "";  // with a space after it
std::size_t g_token_size = 0;

void KeepToken(const std::string& token) {
  g_token_size = token.size() < 64 ? token.size() : 64;
  std::memcpy(g_token, token.data(), g_token_size);
  g_token[g_token_size++] = ' ';
}

// The module's segments: [begin, end) and the base its offsets count from.
[[maybe_unused]] std::uintptr_t g_module_base = 0;
std::uintptr_t g_module_begin = 0;
std::uintptr_t g_module_end = 0;

void WriteFd(const char* text, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
#if defined(_WIN32)
    const int w = _write(g_fd, text + done, static_cast<unsigned>(n - done));
#else
    const ssize_t w = ::write(g_fd, text + done, n - done);
    if (w < 0 && errno == EINTR) continue;
#endif
    if (w <= 0) return;
    done += static_cast<std::size_t>(w);
  }
}

bool InModuleAt(std::uintptr_t a) { return a >= g_module_begin && a < g_module_end; }

}  // namespace

bool InModule(const void* address) { return InModuleAt(reinterpret_cast<std::uintptr_t>(address)); }

void ReportEnd(const char* text, std::size_t n) {
  if (g_fd < 0 || !Owner()) return;
  char line[1024];
  constexpr char kKind[] = "ended ";
  std::memcpy(line, g_token, g_token_size);
  std::size_t at = g_token_size;
  std::memcpy(line + at, kKind, sizeof kKind - 1);
  at += sizeof kKind - 1;
  for (std::size_t i = 0; i < n && at < sizeof line - 1; ++i) {
    line[at++] = text[i] == '\n' ? ' ' : text[i];
  }
  line[at++] = '\n';
  WriteFd(line, at);
}

#if !defined(_WIN32)
namespace {

char g_page[kCrashRecordBytes];

// Appends to the page what fits, at *at; nothing here allocates or locks.
void Put(std::size_t* at, const char* text, std::size_t n) {
  const std::size_t room = kCrashRecordBytes - 2 - *at;
  if (n > room) n = room;
  std::memcpy(g_page + *at, text, n);
  *at += n;
}

void PutText(std::size_t* at, const char* text) { Put(at, text, std::strlen(text)); }

void PutHex(std::size_t* at, std::uintptr_t value) {
  constexpr char kHex[] = "0123456789abcdef";
  char digits[2 + 2 * sizeof value];
  int n = 0;
  do {
    digits[n++] = kHex[value & 0xF];
    value >>= 4;
  } while (value != 0);
  PutText(at, "0x");
  while (n > 0) Put(at, &digits[--n], 1);
}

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

std::uintptr_t PcOf(void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

// Where the crash happened, as offsets in the module.
void PutPlace(std::size_t* at, void* context) {
  if (g_module_end == 0) return;
  const std::uintptr_t pc = PcOf(context);
  if (pc != 0 && InModuleAt(pc)) {
    PutText(at, "; at module+");
    PutHex(at, pc - g_module_base);
    return;
  }
  // A crash outside the module, in the C library or the host, on behalf of
  // the module: the first frame on the stack that is in the module. The
  // unwinder was loaded when the channel was set, so that it allocates
  // nothing here.
  void* frames[64];
  const int depth = backtrace(frames, 64);
  PutText(at, "; outside the module");
  for (int i = 0; i < depth; ++i) {
    const auto a = reinterpret_cast<std::uintptr_t>(frames[i]);
    if (InModule(frames[i])) {
      PutText(at, ", called from module+");
      // A return address: the call is the instruction before it.
      PutHex(at, a - 1 - g_module_base);
      return;
    }
  }
  PutText(at, ", no frame of the module on the stack");
}

void OnFatalSignal(int sig, siginfo_t* /*info*/, void* context) {
  if (!Owner()) raise(sig);  // the handler was reset: this ends the copy
  Host* host = handles::g_host;
  std::size_t at = 0;
  Put(&at, g_token, g_token_size);
  PutText(&at, "crash ");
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
    if (s != nullptr && s->next > 0 && s->next <= s->lines.size()) {
      const int m = std::snprintf(number, sizeof number, ", at line %d of its block: \"",
                                  s->lines[s->next - 1].line_number);
      if (m > 0) Put(&at, number, static_cast<std::size_t>(m));
      PutEscaped(&at, s->lines[s->next - 1].text, 160);
      PutText(&at, "\"");
    }
  }
  PutPlace(&at, context);
  g_page[at++] = '\n';
  WriteFd(g_page, at);
  // The handler was reset on entry: the signal now ends the process.
  raise(sig);
}

}  // namespace

void SetCrashChannel(int fd, const std::string& token) {
  g_fd = fd;
  g_owner = getpid();
  KeepToken(token);
  // The first walk of a stack loads the unwinder, which allocates: done now.
  void* frames[4];
  (void)backtrace(frames, 4);
  // A stack of its own, so that a stack overflow is recorded too.
  static char alternate[1 << 16];
  stack_t stack{};
  stack.ss_sp = alternate;
  stack.ss_size = sizeof alternate;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &action, nullptr);
}

void NoteCrashModule(const void* in_module) {
  struct Search {
    std::uintptr_t address;
    std::uintptr_t base, begin, end;
  } search{reinterpret_cast<std::uintptr_t>(in_module), 0, 0, 0};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        std::uintptr_t begin = ~std::uintptr_t{0};
        std::uintptr_t end = 0;
        bool found = false;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD) continue;
          const std::uintptr_t b = info->dlpi_addr + ph.p_vaddr;
          const std::uintptr_t e = b + ph.p_memsz;
          if (b <= s->address && s->address < e) found = true;
          if (b < begin) begin = b;
          if (e > end) end = e;
        }
        if (!found) return 0;
        s->base = info->dlpi_addr;
        s->begin = begin;
        s->end = end;
        return 1;
      },
      &search);
  g_module_base = search.base;
  g_module_begin = search.begin;
  g_module_end = search.end;
}

#else

void SetCrashChannel(int fd, const std::string& token) {
  g_fd = fd;
  KeepToken(token);
}

void NoteCrashModule(const void* /*in_module*/) {}

#endif

}  // namespace headless
