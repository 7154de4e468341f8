// What the `fuzz` command is asked to do (fuzz.h), as a single run, a
// campaign (fuzz_campaign.h) or one of their worker children.
#pragma once

#include <string>
#include <vector>

#include "validator/containment.h"
#include "validator/shards.h"

namespace validator {

struct FuzzOptions {
  std::string module;
  double duration = 60;  // seconds
  int jobs = 1;
  bool seed_given = false;
  unsigned long long seed = 0;
  std::string trace;
  // A campaign: `runs` seeds from the base seed, each run to its end (0: run
  // for the duration and stop at the first finding).
  unsigned long long runs = 0;
  bool base_seed_given = false;
  unsigned long long base_seed = 0;
  Shard shard;  // one share of the campaign's seeds
  std::string json;
  bool join = false;  // join the shares' reports named in join_files
  std::vector<std::string> join_files;
  ContainmentOptions containment;
  // Set by the parent for a worker child (count > 0: of a campaign), which
  // tells how far it got on its channel.
  bool worker = false;
  unsigned long long first_seed = 0;
  unsigned long long stride = 1;
  unsigned long long count = 0;
  std::string channel;
};

}  // namespace validator
