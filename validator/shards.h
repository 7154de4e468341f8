// One share of a run split over many processes or machines, and the joining
// of the shares' JSON reports into the report of the whole run.
//
// A share is chosen by its index K of N (K from 0): of validate's runs
// (tests times repeats, in the order of the whole run) and of fuzz's seeds,
// share K takes those whose position modulo N is K. The program holds
// nothing of any scheduler: a cluster's array index is passed as K.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace validator {

struct Shard {
  int index = 0;  // K, from 0
  int count = 0;  // N; 0: the whole run
  bool Takes(unsigned long long position) const {
    return count == 0 || position % static_cast<unsigned long long>(count) ==
                             static_cast<unsigned long long>(index);
  }
};

// The number of the run's `total` positions share `s` takes.
std::size_t ShareSize(unsigned long long total, const Shard& s);

// "K/N" with 0 <= K < N; false with *error otherwise.
bool ParseShard(const std::string& text, Shard* out, std::string* error);

// Joins shares' JSON reports of `validate`: prints the results and the
// summary, writes the whole run's --json and --junit reports when named.
// Each report is read within a script's bounds and checked against the
// report's form (its format version, every field's type); the shares must
// be of one run (the same module, by its library's digest, tests, repeats,
// strictness, seed and number of shares), each holding exactly its own runs.
// Exit status as validate's: 0 nothing failed, 1 a failure or an error,
// which names the file and the field.
int JoinValidateReports(const std::vector<std::string>& files, const std::string& json,
                        const std::string& junit, std::ostream& out, std::ostream& err);

}  // namespace validator
