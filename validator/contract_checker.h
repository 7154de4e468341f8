// The validator's reading of the host's contract, applied to what a module
// did: the call log and the host-side state of every vessel.
//
// The checker is told when each callback starts and ends. At the end it reads
// the log entries the callback added and compares the other vessels' state
// with a copy taken at the start, so that it finds, without help from the host:
// host calls in the wrong callback, numbers that are not finite, thruster
// levels outside 0 to 1, handles that belong to another vessel (seen as a
// change of that vessel's state), handles this vessel was never given,
// animation ids it never created, transform records on the stack or changed
// after they were handed over, and scenario text too long or with a line
// break. It also takes every violation the host itself recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "headless/host_state.h"
#include "headless/violations.h"

namespace validator {

class ContractChecker {
 public:
  ContractChecker();

  // Vessels whose state is watched for changes made by another vessel's
  // callback. A vessel stays watched after it exits.
  void Watch(const std::string& vessel);

  // Around each callback of `vessel`. End reads the log entries from `from`
  // on; the caller then may clear the log.
  void Begin(const std::string& vessel);
  void End(const std::string& vessel, const std::vector<headless::Call>& log, std::size_t from);

  void SetFrame(long long frame) { frame_ = frame; }

  const std::vector<headless::Violation>& Kept() const { return kept_; }
  std::size_t Errors() const { return errors_; }
  std::size_t Warnings() const { return warnings_; }

  // Up to `count` errors, described one a line.
  std::vector<std::string> FirstErrors(std::size_t count) const;

 private:
  struct Snapshot {
    std::vector<double> levels;
    std::vector<double> masses;
    std::size_t thrusters = 0;
    std::size_t tanks = 0;
    std::size_t groups = 0;
  };
  struct Record {
    const MGROUP_TRANSFORM* address = nullptr;
    headless::TransformRef seen;
    unsigned int anim = 0;
    bool on_stack = false;
  };

  void Add(headless::Violation v);
  void Check(const headless::Call& call, const std::string& callback);
  void CheckHandles(const headless::Call& call, const std::string& callback);
  void CheckNumbers(const headless::Call& call, const std::string& callback);
  void CheckRecords(const headless::Call& call, const std::string& callback);
  headless::Violation Make(const char* rule, const headless::Call& call,
                           const std::string& callback, std::string argument,
                           std::string message) const;
  static Snapshot Take(const HostVessel& v);

  std::vector<std::string> watched_;
  std::map<std::string, Snapshot> before_;
  std::map<std::string, std::vector<Record>> records_;
  std::vector<headless::Violation> kept_;
  std::size_t errors_ = 0;
  std::size_t warnings_ = 0;
  std::size_t host_seen_ = 0;  // host-recorded violations already taken
  long long frame_ = 0;
  std::uintptr_t stack_low_ = 0;
  std::uintptr_t stack_high_ = 0;
};

}  // namespace validator
