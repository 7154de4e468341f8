// The record of a module's breaches of the host's contract.
//
// The host library records; the program that drives it decides what a
// violation means (ostrel-host exits 1 after a flight that made one; the
// validator fails the test). Misuse of a handle (one this host never issued,
// one of another vessel, one of an exited vessel) is always recorded, since
// the host refuses to act on it; the other rules are checked only in the
// checked mode (Host::SetChecking).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/host_api.h"

namespace headless {

enum class Severity {
  Error,    // a breach: fails a flight under --check and a validator test
  Warning,  // reported, never fails anything (a tank filled past its capacity)
};

struct Violation {
  std::string rule;  // stable id, kebab-case: "handle-foreign", "number-not-finite"
  Severity severity = Severity::Error;
  std::string vessel;     // the vessel whose callback was running, "" outside any
  std::string callback;   // the callback that was running, "" outside any
  long long frame = 0;    // frames run so far in the session
  std::string operation;  // the host operation the module called
  std::string argument;   // the offending argument, as text
  std::string message;    // what is wrong, for people
};

// Keeps the first kKept violations in order and counts every one, so that a
// module that breaks a rule in every frame of a long flight cannot exhaust
// memory through this record.
class HOST_API ViolationLog {
 public:
  static constexpr std::size_t kKept = 1000;

  void Record(Violation v);
  void Clear();

  const std::vector<Violation>& Kept() const { return kept_; }
  std::size_t Errors() const { return errors_; }      // every error, kept or not
  std::size_t Warnings() const { return warnings_; }  // every warning, kept or not
  std::size_t Count() const { return errors_ + warnings_; }

 private:
  std::vector<Violation> kept_;
  std::size_t errors_ = 0;
  std::size_t warnings_ = 0;
};

// "RULE: OPERATION(ARGUMENT) by VESSEL in CALLBACK at frame N: MESSAGE",
// one line, for people.
HOST_API std::string Describe(const Violation& v);

}  // namespace headless
