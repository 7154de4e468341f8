// A child process of the validator: started with its arguments and its
// output sent to a file, polled, and killed when it runs too long.
#pragma once

#include <string>
#include <vector>

namespace validator {

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // kills a child still running

  // argv[0] is the program's path. Standard output and error go to `output`.
  bool Start(const std::vector<std::string>& argv, const std::string& output, std::string* error);
  // True once the child has ended (then the fields below hold how).
  bool Poll();
  void Kill();

  bool crashed = false;  // ended by a signal (POSIX) or an exception (Windows)
  int exit_code = 0;     // when it exited
  std::string crash;     // "signal 11 (SIGSEGV)", "exception 0xc0000005"

 private:
#if defined(_WIN32)
  void* process_ = nullptr;
#else
  int pid_ = -1;
#endif
  bool running_ = false;
};

// The path of the running program, for starting it again.
std::string SelfPath();

}  // namespace validator
