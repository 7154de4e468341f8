// Following a fuzz worker's channel.
#include "validator/worker_channel.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace validator {

// Checks a worker's messages against a small state machine: "running" opens the due seed, "ran"
// closes it and moves next on by the stride, and "done" must name the seed then due. The first
// message that breaks the order fills *found and stops the loop, leaving the effects of earlier
// messages in place. The result is true then too, and false only for an empty list, so callers
// must look at *found for the failure.
bool Follow(WorkerState& w, std::vector<std::string> messages, FuzzTally* tally,
            std::string* found) {
  bool progress = false;
  for (std::string& m : messages) {
    progress = true;
    const std::size_t space = m.find(' ');
    const std::string kind = m.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : m.substr(space + 1);
    // Yields 0 when no digits lead the text; "failed" carries JSON and takes its seed from there.
    const unsigned long long seed = std::strtoull(rest.c_str(), nullptr, 10);
    const auto forged = [&] {
      *found = "the worker's channel carried '" + m.substr(0, 200) + "' where seed " +
               std::to_string(w.next) + " was due: the module wrote into it";
    };
    if (kind == "running") {
      if (w.in_seed || w.told_end || seed != w.next) {
        forged();
        return true;
      }
      w.running = seed;
      w.in_seed = true;
    } else if (kind == "ran") {
      unsigned long long told = 0;
      unsigned long long calls = 0;
      unsigned long long frames = 0;
      if (!w.in_seed || seed != w.running ||
          std::sscanf(rest.c_str(), "%llu %llu %llu", &told, &calls, &frames) != 3) {
        forged();
        return true;
      }
      w.in_seed = false;
      // With next 3 and stride 4, finishing seed 3 makes 7 the next one accepted.
      w.next = w.running + w.stride;
      ++tally->runs;
      tally->calls += calls;
      tally->vessel_frames += frames;
    } else if (kind == "done") {
      if (w.in_seed || w.told_end || seed != w.next) {
        forged();
        return true;
      }
      w.told_end = true;
    } else if (kind == "failed") {
      // A failing seed's violations, told after its tally.
      const nlohmann::json j = nlohmann::json::parse(rest, nullptr, false);
      WorkerReport r;
      r.seed = w.running;
      if (w.in_seed || !j.is_object() || !j.contains("violations") || !j["violations"].is_array() ||
          !j.contains("seed") || !j["seed"].is_number_unsigned() ||
          j["seed"].get<unsigned long long>() != w.running) {
        forged();
        return true;
      }
      for (const auto& v : j["violations"]) {
        if (v.is_string()) r.violations.push_back(v.get<std::string>());
      }
      // Without a usable count, the number of violation strings kept stands in for it.
      r.errors = j.contains("errors") && j["errors"].is_number_unsigned()
                     ? j["errors"].get<unsigned long long>()
                     : r.violations.size();
      w.reports.push_back(std::move(r));
    } else if (kind == "crash" || kind == "ended") {
      // Accepted at any point of the sequence and kept whole.
      w.messages.push_back(std::move(m));
    } else {
      forged();
      return true;
    }
  }
  return progress;
}

std::string TallyText(const FuzzTally& t) {
  return std::to_string(t.runs) + " run(s), " + std::to_string(t.calls) + " call(s), " +
         std::to_string(t.vessel_frames) + " vessel-frame(s)";
}

}  // namespace validator
