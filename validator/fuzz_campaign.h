// A fuzz campaign: a fixed number of seeds from a base seed, every one run
// (a finding does not stop it), in worker processes, optionally only one
// share of the seeds; its findings listed by seed and written as JSON, and
// the shares' JSON joined into the whole campaign's.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "headless/module_library.h"
#include "validator/fuzz_options.h"

namespace validator {

int RunCampaign(const FuzzOptions& o, std::ostream& out, std::ostream& err);

// A worker of a campaign: o.count seeds from o.first_seed by o.stride, each
// named in the status file before it runs, each failing one appended to the
// findings file.
int CampaignWorker(const FuzzOptions& o, const headless::ModuleLibrary& module);

// Joins the shares' JSON reports: exit status 0 when none found anything,
// 1 on a finding or an error (shares of different campaigns, one missing or
// given twice).
int JoinFuzzReports(const FuzzOptions& o, std::ostream& out, std::ostream& err);

}  // namespace validator
