// The host program when the module cannot get the memory for an instance.
//
// The program runs with a small library preloaded that makes the first
// nothrow allocation of an instance's size fail, so ovcInit returns null for
// the first vessel of a script. The program must say so as an error naming
// the vessel and line, and carry on with the rest of the script without a
// vessel of that name. Linux only: the failure is injected with LD_PRELOAD.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <stdlib.h>
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "module/ostrel_vessel.h"
#include "program_test_support.h"

namespace {

#if defined(__linux__)

namespace fs = std::filesystem;
using nlohmann::json;
using ostrel_test::Quote;
using ostrel_test::ReadFile;

struct Outcome {
  int status = -1;  // exit status; -1 when the program did not exit normally
  std::string out;
  std::string err;
  std::string saved;        // the scenario the script saved
  std::vector<json> trace;  // the call trace, one entry a line
};

// Two vessels; the first may get no instance. The second raises its gear in
// flight and the scenario is saved.
constexpr const char* kScript =
    "vessel A\n"
    "vessel B\n"
    "key G\n"
    "frames 5 0.02\n"
    "save out.scn\n";

class HostProgramAllocation : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = (fs::temp_directory_path() / "ostrel-alloc-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    root_ = base;
    std::ofstream(root_ / "s.flight", std::ios::binary) << kScript;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the script with the failing allocator preloaded; fail_instance says
  // whether it fails the allocation of the first instance.
  Outcome RunScript(bool fail_instance) {
    std::string env = "LD_PRELOAD=" + Quote(OSTREL_FAIL_NOTHROW_NEW);
    if (fail_instance) {
      env += " OSTREL_FAIL_NOTHROW_NEW_SIZE=" + std::to_string(sizeof(OstrelVessel)) +
             " OSTREL_FAIL_NOTHROW_NEW_COUNT=1";
    }
    // A sanitizer runtime wants to be first among the loaded libraries; the
    // preloaded library goes before it on purpose.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env += " ASAN_OPTIONS=" +
           Quote(std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
    const std::string command = "cd " + Quote(root_.string()) + " && " + env + " " +
                                Quote(OSTREL_HOST_PROGRAM) + " --trace t.jsonl s.flight >" +
                                Quote((root_ / "stdout").string()) + " 2>" +
                                Quote((root_ / "stderr").string());
    const int raw = std::system(command.c_str());
    Outcome r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(root_ / "stdout");
    r.err = ReadFile(root_ / "stderr");
    r.saved = ReadFile(root_ / "out.scn");
    std::istringstream lines(ReadFile(root_ / "t.jsonl"));
    for (std::string line; std::getline(lines, line);) {
      r.trace.push_back(json::parse(line, nullptr, false));
      EXPECT_FALSE(r.trace.back().is_discarded()) << "not JSON: " << line;
    }
    return r;
  }

  // The trace entries of one vessel.
  static std::vector<json> Of(const std::vector<json>& trace, const std::string& vessel) {
    std::vector<json> out;
    for (const json& e : trace) {
      if (e.value("v", "") == vessel) out.push_back(e);
    }
    return out;
  }

  fs::path root_;
};

TEST_F(HostProgramAllocation, WithoutAFailureBothVesselsAreMade) {
  const Outcome r = RunScript(false);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.saved.find("BEGIN_VESSEL A\n"), std::string::npos) << r.saved;
  EXPECT_NE(r.saved.find("BEGIN_VESSEL B\n"), std::string::npos) << r.saved;
}

TEST_F(HostProgramAllocation, NullInstanceIsAnErrorAndTheRunGoesOnWithoutThatVessel) {
  const Outcome r = RunScript(true);
  // Not an error of the script or of a file: the program completes the run.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "s.flight:1: module returned no instance for vessel A\n");

  // A's ovcInit returned null and the module made no host call for it.
  const std::vector<json> a = Of(r.trace, "A");
  ASSERT_EQ(a.size(), 2U) << json(a).dump();
  EXPECT_EQ(a[0].value("cb", ""), "ovcInit");
  EXPECT_TRUE(a[0].contains("args"));
  EXPECT_EQ(a[1].value("cb", ""), "ovcInit");
  EXPECT_EQ(a[1].value("ret", json()), json(false));

  // B was made and flew: its gear rose for five frames of 0.02 s at 0.15/s.
  EXPECT_EQ(r.saved.find("BEGIN_VESSEL A"), std::string::npos) << r.saved;
  EXPECT_NE(r.saved.find("BEGIN_VESSEL B\n"), std::string::npos) << r.saved;
  EXPECT_NE(r.saved.find("  GEAR 3 0.0150\n"), std::string::npos) << r.saved;
}

#else

TEST(HostProgramAllocation, NullInstanceIsAnErrorAndTheRunGoesOnWithoutThatVessel) {
  GTEST_SKIP() << "the allocation failure is injected with LD_PRELOAD, which only Linux has";
}

#endif

}  // namespace
