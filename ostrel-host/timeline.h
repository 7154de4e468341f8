// The timeline: one CSV row per vessel per frame, written as the frames run.
//
// Every value is host-side state after the frame: what the module set
// (animation states, contact set, tank masses, thruster levels) and what the
// host reported to it (ground contact, group levels, attitude mode). The
// columns are listed in docs/host-program.md; Columns() gives them in order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ostrel-host/flight_memory.h"
#include "ostrel-host/flight_observer.h"
#include "ostrel-host/run_output.h"

namespace headless {

class Timeline : public FlightObserver {
 public:
  // Opens the file (replaced when the run ends, see RunOutput) and writes the
  // header row; null with *error set when the file cannot be written.
  static std::unique_ptr<Timeline> Open(const std::string& path, std::string* error);

  void Command(const Session& s, const FlightCommand& c, long long frames) override;
  void Frame(const Session& s, long long frame) override;
  void Exiting(const Session& s, const std::string& vessel, long long frames) override;

  // Flushes the file and puts it in place; false with *error set (with the
  // system's reason) when any write failed.
  bool Close(std::string* error);
  long long Rows() const { return rows_; }

  static std::vector<std::string> Columns();

 private:
  explicit Timeline(std::unique_ptr<RunOutput> output);

  std::unique_ptr<RunOutput> output_;
  std::ostream& file_;
  FlightMemory memory_;
  long long rows_ = 0;
};

}  // namespace headless
