// The `validate` command: runs the registry's tests on a module, each in a
// child process with a time limit (or all in this process), and reports.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "physics/craft.h"
#include "validator/containment.h"
#include "validator/shards.h"

namespace validator {

struct ValidateOptions {
  std::string module;
  int strictness = 5;
  bool seed_given = false;
  unsigned long long seed = 0;
  std::vector<std::string> only;
  std::vector<std::string> skip;
  int repeat = 1;
  int jobs = 1;
  double timeout = 0;  // seconds per test run; 0: each test's default
  std::string json;
  std::string junit;
  bool in_process = false;
  bool warnings_as_errors = false;
  bool list = false;
  bool rules = false;
  bool contract = false;  // print the contract table (docs/validator.md's) in Markdown
  Shard shard;            // one share of the run; count 0: all of it
  bool join = false;      // join the shares' reports named in join_files
  std::vector<std::string> join_files;
  double frame_budget_ns = 1e6;                // frame-cost's budget per vessel-frame; 0: none
  double callback_timeout = 10;                // seconds one callback may run (kCallbackSeconds)
  double gravity = physics::kStandardGravity;  // m/s², of the definition test's hover check
  ContainmentOptions containment;
  // Set by the parent for a child: run this one test and send its outcome
  // on the channel.
  std::string run_one;
  std::string channel;
};

// Runs the command; returns the exit status (0 nothing failed, crashed or
// timed out; 1 otherwise or on an error; 2 a test name not known).
int RunValidate(const ValidateOptions& options, std::ostream& out, std::ostream& err);

}  // namespace validator
