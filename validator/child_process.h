// A child process of the validator: started with its arguments, its output
// and its channel read as it runs, polled, and killed when it runs too long.
//
// The child's standard output and error go to a pipe the parent drains as
// it polls, keeping only the last kTailBytes; the child tells its parent how
// far it got through its channel, a second pipe (fd 3, named to the child by
// "--channel 3"), one message a line, the parent keeping at most
// kChannelBytes of them; each message begins with a token drawn for the
// child, handed to it in its environment (kTokenVariable), which the child
// takes out of its environment before it loads the module. Nothing else of
// the child reaches the parent. On
// Windows the output and the channel are files in the child's folder, read
// as the child writes them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "validator/output_tail.h"

namespace validator {

// The most of a child's messages the parent keeps: a child that sends more
// has its further messages dropped and is told to have overflowed.
inline constexpr std::size_t kChannelBytes = std::size_t{4} << 20;

// The environment variable that hands the child its token.
inline constexpr const char* kTokenVariable = "OSTREL_CHANNEL_TOKEN";

struct ChildSpec {
  // argv[0] is the program's path, argv[1] its command; the channel's option
  // is put after the command.
  std::vector<std::string> argv;
  std::string folder;            // the child's own folder (writable in the sandbox)
  std::size_t memory_bytes = 0;  // the child's address-space limit; 0: none
  bool sandbox = false;          // run it in the sandbox (sandbox.h)
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // kills a child still running

  bool Start(const ChildSpec& spec, std::string* error);
  // Reads what the child wrote; true once the child has ended (then the
  // fields below hold how).
  bool Poll();
  void Kill();
  // Waits up to `ms` milliseconds for output or a message from any of the
  // children (or for one to end).
  static void Wait(const std::vector<ChildProcess*>& children, int ms);

  // The messages received and not yet taken, oldest first.
  std::vector<std::string> TakeMessages();
  // The end of the child's output ("[...]" before it when cut).
  std::string Output() const { return tail_.Text(); }
  bool Overflowed() const { return overflowed_; }
  // Lines on the channel without the child's token: written by something
  // else than the child's own code (the module), and dropped.
  std::size_t Forged() const { return forged_; }
  int Pid() const;

  bool crashed = false;  // ended by a signal (POSIX) or an exception (Windows)
  int exit_code = 0;     // when it exited
  std::string crash;     // "signal 11 (SIGSEGV)", "exception 0xc0000005"

 private:
  void Drain();
  void AddChannel(const char* bytes, std::size_t n);

#if defined(_WIN32)
  void* process_ = nullptr;
  std::string output_path_;
  std::string channel_path_;
  long long channel_read_ = 0;
#else
  int pid_ = -1;
  int out_fd_ = -1;
  int channel_fd_ = -1;
  bool sandboxed_ = false;
#endif
  bool running_ = false;
  OutputTail tail_;
  std::string partial_;  // a message not yet ended by its line end
  std::vector<std::string> messages_;
  std::size_t channel_bytes_ = 0;
  bool overflowed_ = false;
  std::string token_;  // every message of the child's own begins with it
  std::size_t forged_ = 0;
};

// The path of the running program, for starting it again.
std::string SelfPath();

}  // namespace validator
