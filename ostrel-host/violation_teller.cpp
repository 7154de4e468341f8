// Printing the host's contract violations.
#include "ostrel-host/violation_teller.h"

#include <vector>

#include "ostrel-host/host_names.h"

namespace ostrel_host {

void ViolationTeller::Tell(const ViolationLog& log, const std::string& where, bool note_dropped,
                           bool flush) {
  const std::vector<Violation>& kept = log.Kept();
  // The position is a member, so each call resumes where the last one stopped. It also moves past
  // entries that are not printed, so a withheld warning never comes up again.
  for (; seen_ < kept.size(); ++seen_) {
    const Violation& v = kept[seen_];
    if (errors_ == nullptr) continue;
    if (v.severity == Severity::Warning && !warnings_) continue;
    *errors_ << where << ": contract violation: " << Describe(v) << '\n';
    if (flush) errors_->flush();
  }
  // Count() above the kept size means entries were dropped; the flag limits the note to one per
  // teller.
  if (note_dropped && log.Count() > kept.size() && !told_dropped_ && errors_ != nullptr) {
    told_dropped_ = true;
    *errors_ << where << ": more contract violations than " << ViolationLog::kKept
             << "; the rest are counted, not shown" << std::endl;
  }
}

}  // namespace ostrel_host
