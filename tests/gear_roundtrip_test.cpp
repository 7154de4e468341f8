// The gear line saved and loaded again, over a table of statuses crossed with
// proportions: the named statuses, negatives, values above 3 and the 32-bit
// limits; proportions at the ends, ones that round to 0 or 1 at four
// decimals, fractions, values beyond 0 to 1, the double's extremes and
// denormals, and magnitudes on both sides of the largest fixed-point text
// that the 256-character value buffer holds.
//
// Each case loads "GEAR STATUS PROPORTION" (the proportion with 17 significant
// digits, which reads back as the same double) into a vessel, saves it, loads
// the saved line into a fresh vessel and saves that one too. The rules:
//   - a value whose "%d %0.4f" text fits the buffer is written exactly so,
//     and loads back as that text reads;
//   - a longer one is written in fewer than 256 characters and loads back as
//     the very same double;
//   - either way the fresh vessel saves the same text again, and it applies
//     the contact set of the proportion it loaded.
// Run under the address sanitizer, a byte written past the buffer aborts.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace ostrel_test {
namespace {

constexpr std::size_t kValueBuffer = 256;

const std::int32_t kStatuses[] = {
    0, 1, 2, 3, -1, -2, -1000, 4, 5, 1000, INT32_MIN, INT32_MIN + 1, INT32_MAX,
};

const double kProportions[] = {
    0.0,
    1.0,
    0.99995,
    0.99996,
    0.999949999,
    0.00004,
    0.00005,
    0.000049999,
    0.5,
    0.25,
    0.1,
    1.0 / 3.0,
    0.12345,
    0.12355,
    1.5,
    2.0,
    1000.123456,
    123456789012.34567,
    9007199254740993.0,
    -0.5,
    -1.0,
    -0.00004,
    -0.00005,
    -0.0,
    1e300,
    -1e300,
    DBL_MAX,
    -DBL_MAX,
    DBL_MIN,
    -DBL_MIN,
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    1e-310,
};

std::string Printf(const char* format, std::int32_t status, double proportion) {
  char text[1024];
  const int n = std::snprintf(text, sizeof text, format, static_cast<int>(status), proportion);
  EXPECT_GT(n, 0);
  EXPECT_LT(static_cast<std::size_t>(n), sizeof text);
  return text;
}

// The proportions whose fixed-point text, after this status and the blank,
// comes to just 255 characters or just over: powers of ten on both sides of
// the limit, positive and negative, and their neighbouring doubles.
std::vector<double> AroundTheLimit(std::int32_t status) {
  const int room =
      static_cast<int>(kValueBuffer - 1) - static_cast<int>(Printf("%d ", status, 0).size());
  // 10^e has e + 1 digits, then ".0000": e + 6 characters; a minus adds one.
  const int largest_fitting = room - 6;
  std::vector<double> out;
  for (const double magnitude :
       {std::pow(10.0, largest_fitting), std::pow(10.0, largest_fitting + 1)}) {
    for (const double p : {magnitude, -magnitude / 10}) {
      out.push_back(std::nextafter(p, 0.0));
      out.push_back(p);
      out.push_back(std::nextafter(p, p * 2));
    }
  }
  return out;
}

std::uint64_t Bits(double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

class GearRoundTrip : public HostTest {
 protected:
  struct Result {
    std::string saved;        // value text of the first save
    double loaded = 0;        // proportion the fresh vessel loaded
    std::string saved_again;  // value text of the fresh vessel's save
    bool retracted_contact = false;
    bool extended_contact = false;
  };

  // Loads a vessel, saves it, loads the saved line into a fresh vessel and
  // saves that one.
  Result RoundTrip(std::int32_t status, double proportion) {
    const std::string first = "v" + std::to_string(next_++);
    const std::string fresh = "v" + std::to_string(next_++);
    Result r;
    Create(first);
    Load(first, {Printf("GEAR %d %.17g", status, proportion)});
    EXPECT_EQ(Bits(GearAnimationSetAtLoad(first)), Bits(proportion))
        << "the case's own line loads as " << Show(GearAnimationSetAtLoad(first));
    r.saved = SavedGear(first);

    Create(fresh);
    Load(fresh, {"GEAR " + r.saved});
    r.loaded = GearAnimationSetAtLoad(fresh);
    r.retracted_contact = ContactInForce(State(fresh), kRetractedContact);
    r.extended_contact = ContactInForce(State(fresh), kExtendedContact);
    r.saved_again = SavedGear(fresh);

    session().Exit(first);
    session().Exit(fresh);
    host().ClearLog();
    return r;
  }

  // The gear animation state that the load set last.
  double GearAnimationSetAtLoad(const std::string& name) {
    double state = std::nan("");
    for (const Call& c : Named(Ops(name), "SetAnimation")) {
      if (c.args.size() == 2 && AsInt(c.args[0]) == Anim(name).gear) state = AsDouble(c.args[1]);
    }
    return state;
  }

  // Runs every case of the table, with the values around the length limit
  // for each status, through check.
  template <typename Check>
  void ForEveryCase(Check check) {
    for (const std::int32_t status : kStatuses) {
      std::vector<double> proportions(std::begin(kProportions), std::end(kProportions));
      for (const double p : AroundTheLimit(status)) proportions.push_back(p);
      for (const double p : proportions) {
        SCOPED_TRACE(Printf("status %d, proportion %.17g", status, p));
        const std::string fixed = Printf("%d %0.4f", status, p);
        check(status, p, fixed, RoundTrip(status, p));
      }
    }
  }

 private:
  int next_ = 0;
};

// The fresh vessel's contact set is the one of the proportion it loaded: the
// retracted set at exactly 1, the extended set otherwise.
void ExpectContactOf(double loaded, bool retracted, bool extended) {
  if (loaded == 1.0) {
    EXPECT_TRUE(retracted) << "retracted contact set not applied at 1";
  } else {
    EXPECT_TRUE(extended) << "extended contact set not applied at " << Show(loaded);
  }
}

TEST_F(GearRoundTrip, FixedPointTextThatFitsIsWrittenAsFormattedAndLoadsAsThatTextReads) {
  int fitting = 0;
  ForEveryCase([&](std::int32_t, double, const std::string& fixed, const Result& r) {
    if (fixed.size() >= kValueBuffer) return;
    ++fitting;
    EXPECT_EQ(r.saved, fixed);
    const double as_read = std::strtod(fixed.c_str() + fixed.find(' ') + 1, nullptr);
    EXPECT_EQ(Bits(r.loaded), Bits(as_read))
        << "loaded " << Show(r.loaded) << ", the text reads " << Show(as_read);
    EXPECT_EQ(r.saved_again, r.saved);
    ExpectContactOf(r.loaded, r.retracted_contact, r.extended_contact);
  });
  EXPECT_GT(fitting, 0);
}

TEST_F(GearRoundTrip, TextTooLongForTheBufferIsWrittenShorterAndLoadsBackBitForBit) {
  int too_long = 0;
  ForEveryCase([&](std::int32_t status, double p, const std::string& fixed, const Result& r) {
    if (fixed.size() < kValueBuffer) return;
    ++too_long;
    EXPECT_LT(r.saved.size(), kValueBuffer) << r.saved;
    EXPECT_EQ(r.saved.substr(0, r.saved.find(' ') + 1), Printf("%d ", status, 0)) << r.saved;
    EXPECT_EQ(Bits(r.loaded), Bits(p)) << "written " << r.saved << ", loaded " << Show(r.loaded);
    EXPECT_EQ(r.saved_again, r.saved);
    ExpectContactOf(r.loaded, r.retracted_contact, r.extended_contact);
  });
  EXPECT_GT(too_long, 0);
}

}  // namespace
}  // namespace ostrel_test
