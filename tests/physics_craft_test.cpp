// The physics mode with craft other than Ostrel: the test module of chosen
// numbers (test_body/), flown through the built program with --physics. Its
// numbers come from OSTREL_TEST_BODY, which the program and the module it
// loads inherit; each case reads the outcome from the state file's motion and
// the account.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "physics/quaternion.h"
#include "physics/three_point.h"
#include "program_test_support.h"

namespace ostrel_test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr double kG = 9.80665;

void SetBody(const std::string& spec) {
#if defined(_WIN32)
  _putenv_s("OSTREL_TEST_BODY", spec.empty() ? "-" : spec.c_str());
#else
  setenv("OSTREL_TEST_BODY", spec.c_str(), 1);
#endif
}

physics::Vec3 V(const json& a) {
  return {a.at(0).get<double>(), a.at(1).get<double>(), a.at(2).get<double>()};
}

// Every number of a JSON value is finite (a non-finite one is written as null).
bool AllFinite(const json& j) {
  if (j.is_number()) return std::isfinite(j.get<double>());
  if (j.is_array() || j.is_object()) {
    for (const json& e : j) {
      if (!AllFinite(e)) return false;
    }
  }
  return true;
}

class PhysicsCraft : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = NewTempFolder("ostrel-craft-");
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override {
    SetBody("");
    fs::remove_all(root_);
  }

  struct Run {  // NOLINT(bugprone-exception-escape)
    int status = -1;
    std::string account;
    std::string errors;
    std::string timeline;
    std::string state;
    json vessel;  // the first vessel of the state file
    json motion;  // its motion
  };

  // Writes the files (name -> text) beside the script and runs it with the
  // test body of numbers `body`.
  Run Fly(const std::string& body, const std::string& script,
          const std::map<std::string, std::string>& files = {},
          const std::string& options = "--physics") {
    SetBody(body);
    for (const auto& [name, text] : files) std::ofstream(root_ / name, std::ios::binary) << text;
    std::ofstream(root_ / "s.flight", std::ios::binary) << script;
    const std::string module =
        FromEnvironment("OSTREL_FAULTY_DIR", OSTREL_FAULTY_DIR) + "/test_body" OSTREL_MODULE_SUFFIX;
    fs::remove(root_ / "s.json");
    fs::remove(root_ / "t.csv");
#if defined(_WIN32)
    const std::string start = "cd /d " + Quote(root_.string()) + " && ";
#else
    const std::string start = "cd " + Quote(root_.string()) + " && ";
#endif
    const std::string command = start + Quote(ProgramPath()) + " " + options + " --module " +
                                Quote(module) + " --timeline t.csv --state s.json s.flight >" +
                                Quote((root_ / "out").string()) + " 2>" +
                                Quote((root_ / "err").string());
    Run r;
    r.status = ExitStatus(std::system(command.c_str()));
    r.account = ReadFile(root_ / "out");
    r.errors = ReadFile(root_ / "err");
    r.timeline = ReadFile(root_ / "t.csv");
    r.state = ReadFile(root_ / "s.json");
    if (!r.state.empty()) {
      const json vessels = json::parse(r.state).at("vessels");
      if (!vessels.empty()) {
        r.vessel = vessels.at(0);
        r.motion = r.vessel.value("motion", json());
      }
    }
    return r;
  }

  fs::path root_;
};

// The points of the vessel in the world at the state file's motion.
std::array<physics::Vec3, 3> WorldPoints(const json& vessel, const json& motion) {
  const json& q = motion.at("attitude");
  const physics::Mat3 r = physics::RotationOf(
      {q.at(0).get<double>(), q.at(1).get<double>(), q.at(2).get<double>(), q.at(3).get<double>()});
  const json& p = vessel.at("contact_sets").at(0).at("touchdown");
  std::array<physics::Vec3, 3> w{};
  for (std::size_t i = 0; i < 3; ++i) w[i] = physics::ToWorld(r, V(p.at(i)));
  return w;
}

double WeightOf(const json& motion) { return motion.at("mass").get<double>() * kG; }

bool Still(const json& motion) {
  const physics::Vec3 v = V(motion.at("velocity"));
  const physics::Vec3 w = V(motion.at("angular_velocity"));
  return v.x == 0 && v.y == 0 && v.z == 0 && w.x == 0 && w.y == 0 && w.z == 0;
}

// A craft whose points are not at one height rests tilted so that they lie
// level, each 5 cm deep, carrying the static three-point solution of that
// pose, from its first frame and for good.
TEST_F(PhysicsCraft, ACraftOnPointsOfDifferentHeightsRestsInItsStaticSolution) {
  struct Case {
    const char* name;
    const char* points;
    double pitch;  // degrees, nose up
  };
  const Case cases[] = {
      {"tail-dragger: main wheels 0.5 m below the tail wheel", "-1,-1.5,1,1,-1.5,1,0,-1,-4",
       std::atan(0.1) * 180 / 3.14159265358979323846},
      {"a level body with one point raised by 0.1 m", "0,-1,1.5,-1.3,-1,-0.75,1.3,-0.9,-0.75",
       std::nan("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Run r = Fly(std::string("td=") + c.points, "vessel T\nstatus\nframes 250 0.02\nstatus\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(Still(r.motion));
    const std::array<physics::Vec3, 3> w = WorldPoints(r.vessel, r.motion);
    const double y = r.motion.at("position").at(1).get<double>();
    const auto shares = physics::ThreePointShares(w);
    ASSERT_TRUE(shares.has_value());
    const double weight = WeightOf(r.motion);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(y + w[i].y, -0.05, 1e-9) << "point " << i + 1;
      EXPECT_NEAR(r.motion.at("loads").at(i).get<double>(), (*shares)[i] * weight, 1e-6 * weight)
          << "point " << i + 1;
    }
    if (!std::isnan(c.pitch)) {
      EXPECT_NEAR(r.motion.at("pitch").get<double>(), c.pitch, 1e-9);
    }
    // At rest from its first frame: both statuses say so, the same pose.
    std::size_t rests = 0;
    for (std::size_t at = r.account.find("at rest           yes"); at != std::string::npos;
         at = r.account.find("at rest           yes", at + 1)) {
      ++rests;
    }
    EXPECT_EQ(rests, 2u) << r.account;
  }
}

// Craft of extreme proportions come to rest on their points at ordinary
// frames: still (motion exactly 0) within 5 s, the loads carrying the weight.
TEST_F(PhysicsCraft, CraftOfExtremeProportionsComeToRestAtOrdinaryFrames) {
  struct Case {
    const char* name;
    std::string body;
    std::string script;
    std::map<std::string, std::string> files;
  };
  const std::vector<Case> cases = {
      {"a lander on legs at 2.5 m, moments 1 m2, friction 0.5, spinning at 1 rad/s",
       "pmi=1,1,1;mu=0.5,0.5;td=0,-1,2.5,-2.165,-1,-1.25,2.165,-1,-1.25",
       "vessel L from s.scn\nframes 250 0.02\n",
       {{"s.scn", "BEGIN_VESSEL L\n  POSITION 0 0.95 0\n  ANGULAR_VELOCITY 0 1 0\nEND_VESSEL\n"}}},
      {"a light probe of 20 kg, moments 0.3 m2, dropped 2 m",
       "mass=20;pmi=0.3,0.3,0.3;tank=5,5;th=0,0,0,0,1,0,500,3000,1,2;"
       "td=0,-1,1,-0.866,-1,-0.5,0.866,-1,-0.5",
       "vessel P\naltitude 3\nframes 250 0.02\n",
       {}},
      {"a heavy craft of 2000 t on legs at 15 m, dropped 2 m",
       "mass=2e6;pmi=200,300,200;tank=1e5,1e5;th=0,0,0,0,1,0,4e7,3000,1,2;"
       "td=0,-5,15,-13,-5,-7.5,13,-5,-7.5",
       "vessel H\naltitude 7\nframes 250 0.02\n",
       {}},
      {"long legs (6 m) against small moments (0.5 m2), landing banked and sliding",
       "pmi=0.5,0.5,0.5;td=0,-2,6,-5.2,-2,-3,5.2,-2,-3",
       "vessel B from s.scn\nframes 250 0.02\n",
       {{"s.scn",
         "BEGIN_VESSEL B\n  POSITION 0 3 0\n  VELOCITY 1 0 0\n"
         "  ATTITUDE 0.9961946980917455 0 0 0.08715574274765817\nEND_VESSEL\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Run r = Fly(c.body, c.script + "status\n", c.files);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(Still(r.motion)) << r.motion.dump();
    EXPECT_NE(r.account.find("at rest           yes"), std::string::npos) << r.account;
    double sum = 0;
    for (const json& load : r.motion.at("loads")) sum += load.get<double>();
    EXPECT_NEAR(sum, WeightOf(r.motion), 1e-3 * WeightOf(r.motion));
  }
}

// A sideways push: below the friction limit the craft
// stays where it stands (and is at rest again); above it, it slides with
// the push less the kinetic friction.
TEST_F(PhysicsCraft, APushBelowTheFrictionLimitHoldsAndAboveItSlides) {
  const double mass = 1100;  // the body with its full tank
  const double limit = 0.5 * mass * kG;
  struct Case {
    const char* name;
    double push;  // over the limit
  };
  const Case cases[] = {{"half the limit", 0.5}, {"0.95 of the limit", 0.95}, {"1.5 times", 1.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double force = c.push * limit;
    // A thruster at the points' height pushing along +x (so that the push
    // and friction do not lean the craft), of an exhaust speed that draws
    // next to no propellant.
    const std::string body = "mu=0.5,0.5;th=0,-1,0,1,0,0," + std::to_string(force) + ",1e9,1,9";
    const Run r = Fly(body, "vessel A\nlevel 9 1\nframes 100 0.02\nstatus\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const double x = r.motion.at("position").at(0).get<double>();
    if (c.push < 1) {
      // The springs take the push's turn about the feet: the craft leans a
      // little, its feet stay.
      const std::array<physics::Vec3, 3> w = WorldPoints(r.vessel, r.motion);
      const json& p = r.vessel.at("contact_sets").at(0).at("touchdown");
      for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(x + w[i].x, p.at(i).at(0).get<double>(), 1e-3) << "point " << i + 1;
      }
      EXPECT_TRUE(Still(r.motion));
    } else {
      const double a = (force - limit) / mass;
      EXPECT_NEAR(x / (a * 2 * 2 / 2), 1.0, 0.02);
      EXPECT_NEAR(r.motion.at("velocity").at(0).get<double>() / (a * 2), 1.0, 0.02);
    }
  }
}

// A banked landing with a sideways speed: its resting place at ordinary
// frames lies within a millimetre of that at the finest, and its heading
// converges steadily as the frames shrink (the contact events located;
// friction, and the instant a point stops sliding, of first order).
TEST_F(PhysicsCraft, ABankedLandingsRestingPlaceConvergesAsFramesShrink) {
  const std::map<std::string, std::string> files = {
      {"s.scn",
       "BEGIN_VESSEL B\n  POSITION 0 1.5 0\n  VELOCITY 0.3 0 0\n"
       "  ATTITUDE 0.9975640502598242 0 0 0.0697564737441253\nEND_VESSEL\n"}};
  std::vector<physics::Vec3> places;  // x, heading, z
  for (double dt : {0.02, 0.005, 0.00125, 0.0003125}) {
    const auto frames = static_cast<long long>(std::llround(4 / dt));
    const Run r = Fly(
        "mu=0.3,0.3",
        "vessel B from s.scn\nframes " + std::to_string(frames) + " " + std::to_string(dt) + "\n",
        files);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(Still(r.motion)) << dt;
    const json& p = r.motion.at("position");
    places.push_back(
        {p.at(0).get<double>(), r.motion.at("heading").get<double>(), p.at(2).get<double>()});
  }
  const physics::Vec3 finest = places.back();
  double heading_error = 1e300;
  for (std::size_t i = 0; i + 1 < places.size(); ++i) {
    SCOPED_TRACE(i);
    const physics::Vec3 d = places[i] - finest;
    EXPECT_LT(std::hypot(d.x, d.z), 1e-3);
    EXPECT_LT(std::fabs(d.y), heading_error);
    heading_error = std::fabs(d.y);
  }
}

// Every number outside its range is an error (exit 1) that names it: the
// script's before the run, the scenario's and the module's where the flight
// reads them, naming the vessel (and the frame). The outputs so far are in
// place and hold only finite numbers.
TEST_F(PhysicsCraft, HostileNumbersAreErrorsNamingWhatIsOutOfRange) {
  struct Case {
    const char* name;
    std::string body;
    std::string script;
    std::string block;  // the vessel's scenario block, when it is loaded from one
    std::string message;
  };
  const std::vector<Case> cases = {
      {"gravity 1e308", "", "gravity 1e308\nvessel A\nframes 1 0.02\n", "",
       "s.flight:1: gravity 1e+308 m/s2 is outside its range under --physics, 0 to 100 m/s2"},
      {"velocity 1e308", "", "vessel A\nvelocity 1e308 1e308 1e308\nframes 1 0.02\n", "",
       "s.flight:2: velocity x 1e+308 m/s is outside its range"},
      {"altitude -1e308", "", "vessel A\naltitude -1e308\nframes 1 0.02\n", "",
       "s.flight:2: altitude -1e+308 m is outside its range"},
      {"a tank mass below 0", "", "vessel A\nmass 1 -1e6\nframes 1 0.02\n", "",
       "s.flight:2: tank mass -1000000 kg is outside its range"},
      {"level -0.5", "", "vessel A\nlevel hover -0.5\nframes 1 0.02\n", "",
       "s.flight:2: level -0.5 is outside its range under --physics, 0 to 1"},
      {"level 1.5", "", "vessel A\nlevel hover 1.5\nframes 1 0.02\n", "",
       "s.flight:2: level 1.5 is outside its range"},
      {"a frame of 1e9 s", "", "vessel A\nframes 1 1e9\n", "",
       "s.flight:2: frame step 1000000000 s is outside its range under --physics, 0 to 10 s"},
      {"a total mass of 0", "mass=0;tank=100,0", "vessel A\nframes 1 0.02\n", "",
       "s.flight:1: vessel A cannot fly with --physics: its total mass 0 kg is outside its range"},
      {"ATTITUDE 1e308 x4", "", "vessel A from s.scn\nframes 1 0.02\n",
       "  ATTITUDE 1e308 1e308 1e308 1e308\n",
       "vessel A cannot fly with --physics: its scenario item ATTITUDE quaternion's length inf"},
      {"ATTITUDE 1e-320 0 0 0", "", "vessel A from s.scn\nframes 1 0.02\n",
       "  ATTITUDE 1e-320 0 0 0\n", "its scenario item ATTITUDE quaternion's length "},
      {"ANGULAR_VELOCITY 1e308", "", "vessel A from s.scn\nframes 1 0.02\n",
       "  ANGULAR_VELOCITY 1e308 0 0\n",
       "its scenario item ANGULAR_VELOCITY component 1e+308 rad/s"},
      {"POSITION 0 -1e308 0", "", "vessel A from s.scn\nframes 1 0.02\n", "  POSITION 0 -1e308 0\n",
       "its scenario item POSITION y -1e+308 m is outside"},
      {"an empty mass of 1e308", "mass=1e308", "vessel A\nframes 1 0.02\n", "",
       "vessel A cannot fly with --physics: its empty mass 1e+308 kg is outside its range"},
      {"moments of 1e-300", "pmi=1e-300,1,1", "vessel A\nframes 1 0.02\n", "",
       "its principal moment x 1e-300 m2 is outside its range 0.0001 to 1000000 m2"},
      {"a touchdown point at 1e300", "td=0,-1,1e300,-1,-1,-1,1,-1,-1", "vessel A\nframes 1 0.02\n",
       "", "its touchdown point 1 component 1e+300 m is outside"},
      {"a NaN isp", "th=0,0,0,0,1,0,1000,nan,1,2", "vessel A\nframes 1 0.02\n", "",
       "its thruster 1 isp nan m/s is outside"},
      {"a NaN thrust", "th=0,0,0,0,1,0,nan,3000,1,2", "vessel A\nframes 1 0.02\n", "",
       "its thruster 1 maximum thrust nan N is outside"},
      {"NaN touchdown points in a frame", "at=3,td,nan,nan,nan,0,-1,1,1,-1,1",
       "vessel A\nframes 10 0.02\n", "",
       "s.flight:2: vessel A at frame 3: its touchdown point 1 component nan m is outside"},
      {"a tank at -1e6 kg in a frame", "at=3,tank,1,-1e6", "vessel A\nframes 10 0.02\n", "",
       "s.flight:2: vessel A at frame 3: its tank 1 mass -1000000 kg is outside"},
      {"a NaN level in a frame", "at=3,level,1,nan", "vessel A\nframes 10 0.02\n", "",
       "vessel A at frame 3: its thruster 1 level nan is outside its range 0 to 1"},
      {"NaN moments in a frame", "at=3,pmi,nan,1,1", "vessel A\nframes 10 0.02\n", "",
       "vessel A at frame 3: its principal moment x nan m2 is outside"},
      {"a motion leaving its range: 1e10 N on 1 kg",
       "mass=0.5;tank=1,1;th=0,0,0,0,1,0,1e10,1e10,1,2",
       "vessel A\nlevel hover 1\nframes 10 0.02\n", "",
       "s.flight:3: vessel A at frame 1: its velocity y "},
      {"a sub-step below the floor", "pmi=1e-4,1e-4,1e-4;td=0,-1,900,-800,-1,-450,800,-1,-450",
       "vessel A\nframes 1 0.02\n", "",
       "vessel A cannot fly with --physics: its contact would need sub-steps of "},
      {"a craft that cannot stand, starting at rest", "td=0,-1,3,-1,-1,1,1,-1,1",
       "vessel A\nframes 10 0.02\n", "",
       "s.flight:2: vessel A cannot start its flight at rest: its centre of mass lies outside the "
       "triangle of its touchdown points"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> files;
    if (!c.block.empty()) files["s.scn"] = "BEGIN_VESSEL A\n" + c.block + "END_VESSEL\n";
    const Run r = Fly(c.body, c.script, files);
    EXPECT_EQ(r.status, 1) << r.account;
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
    EXPECT_EQ(r.timeline.find("nan"), std::string::npos);
    EXPECT_EQ(r.timeline.find("inf"), std::string::npos);
    if (!r.state.empty()) {
      EXPECT_TRUE(AllFinite(json::parse(r.state)));
    }
  }
  // The craft that cannot stand flies from the air.
  const Run air = Fly("td=0,-1,3,-1,-1,1,1,-1,1", "vessel A\naltitude 5\nframes 10 0.02\n");
  EXPECT_EQ(air.status, 0) << air.errors;
  // The motion that left its range: the state file keeps the last within it.
  const Run fast = Fly("mass=0.5;tank=1,1;th=0,0,0,0,1,0,1e10,1e10,1,2",
                       "vessel A\nlevel hover 1\nframes 10 0.02\n");
  ASSERT_FALSE(fast.motion.is_null());
  EXPECT_EQ(fast.motion.at("velocity").at(1).get<double>(), 0);
}

// A module's level beyond 1 pushes as 1; a definition changed in flight (a
// module that stages) is followed from the next frame and told.
TEST_F(PhysicsCraft, ModuleLevelsAreClampedAndDefinitionChangesFollowed) {
  const Run scripted = Fly("", "vessel A\nlevel hover 1\nframes 20 0.02\n");
  const Run module = Fly("at=1,level,1,2", "vessel A\nframes 20 0.02\n");
  ASSERT_EQ(scripted.status, 0) << scripted.errors;
  ASSERT_EQ(module.status, 0) << module.errors;
  EXPECT_EQ(module.motion.at("position"), scripted.motion.at("position"));

  // Staging: 500 kg lighter at frame 10, in the air without gravity, on a
  // hover thrust of 20 kN: 20000 / 1100 m/s2, then 20000 / 600.
  const Run staged = Fly("at=10,mass,500;th=0,0,0,0,1,0,20000,1e10,1,2",
                         "vessel A\ngravity 0\naltitude 10\nlevel hover 1\nframes 20 0.02\n");
  ASSERT_EQ(staged.status, 0) << staged.errors;
  EXPECT_NE(staged.account.find("A: definition changed at frame 10: empty mass 1000 -> 500 kg"),
            std::string::npos)
      << staged.account;
  const double vy = staged.motion.at("velocity").at(1).get<double>();
  EXPECT_NEAR(vy, 20000.0 / 1100 * 0.18 + 20000.0 / 600 * 0.22, 1e-6);
}

// A frames command that ends on a condition: which one ended it, after how
// many frames, and the maximum told when it is reached.
TEST_F(PhysicsCraft, FramesUntilAConditionEndsOnItOrAtTheMaximum) {
  struct Case {
    const char* name;
    std::string script;
    std::string options;
    std::string told;
  };
  const std::string drop = "vessel A\naltitude 3\n";
  const std::vector<Case> cases = {
      {"touchdown", drop + "frames 500 0.02 until touchdown\n", "--physics",
       "A: frames until touchdown ended by the condition after 32 of at most 500 frames"},
      {"touchdown, already true: 0 frames", "vessel A\nframes 500 0.02 until touchdown\n",
       "--physics", "A: frames until touchdown ended by the condition after 0 of at most 500"},
      {"liftoff", "vessel A\nlevel hover 1\nframes 500 0.02 until liftoff\n", "--physics",
       "A: frames until liftoff ended by the condition after "},
      {"altitude above", "vessel A\nlevel hover 1\nframes 500 0.02 until altitude above 2\n",
       "--physics", "A: frames until altitude above 2 m ended by the condition after "},
      {"altitude below", drop + "frames 500 0.02 until altitude below 2\n", "--physics",
       "A: frames until altitude below 2 m ended by the condition after 23 of at most 500"},
      {"speed above", drop + "frames 500 0.02 until speed above 3\n", "--physics",
       "A: frames until speed above 3 m/s ended by the condition after 16 of at most 500"},
      {"speed below", drop + "frames 20 0.02\nframes 500 0.02 until speed below 0.001\n",
       "--physics", "A: frames until speed below 0.001 m/s ended by the condition after "},
      {"tank empty", "vessel A\nlevel hover 1\nframes 500 0.02 until empty 1\n", "--physics",
       "A: frames until tank 1 empty ended by the condition after "},
      {"tank empty, scripted", "vessel A\nmass 1 0\nframes 5 0.02 until empty 1\n", "",
       "A: frames until tank 1 empty ended by the condition after 0 of at most 5 frames"},
      {"the maximum, and the script goes on",
       "vessel A\nframes 5 0.02 until altitude above 100\nstatus\n", "--physics",
       "A: frames until altitude above 100 m reached the maximum of 5 frames without the "
       "condition\nstatus of A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Run r = Fly("tank=10,10", c.script, {}, c.options);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.account.find(c.told), std::string::npos) << r.account;
  }
  // The frames that ran, and where: the touchdown in the last of them.
  const Run down = Fly("", drop + "frames 500 0.02 until touchdown\n");
  EXPECT_NE(down.account.find("frames 32 x 0.02 s: simulation time 0 -> 0.64 s"), std::string::npos)
      << down.account;
  EXPECT_NE(down.account.find("A: touched down at frame 32 at "), std::string::npos);
  // An engine's time is that of the frames that ran, not of the maximum.
  const Run climb = Fly("", "vessel A\nlevel hover 1\nframes 500 0.02 until altitude above 2\n");
  const std::string after = "ended by the condition after ";
  const std::size_t at = climb.account.find(after);
  ASSERT_NE(at, std::string::npos) << climb.account;
  const int ran = std::stoi(climb.account.substr(at + after.size()));
  std::ostringstream firing;
  firing << "engines firing: hover engine at 100% for " << ran * 0.02 << " s\n";
  EXPECT_NE(climb.account.find(firing.str()), std::string::npos) << climb.account;

  // Refused: the physics conditions without --physics, a tank the vessel
  // lacks, and a maximum beyond the script's bound on frames.
  const Run scripted = Fly("", "vessel A\nframes 5 0.02 until touchdown\n", {}, "");
  EXPECT_EQ(scripted.status, 1);
  EXPECT_NE(scripted.errors.find(
                "s.flight:2: frames until touchdown needs --physics (a scripted run does not move "
                "vessels)"),
            std::string::npos)
      << scripted.errors;
  const Run no_tank = Fly("", "vessel A\nframes 5 0.02 until empty 3\n");
  EXPECT_EQ(no_tank.status, 1);
  EXPECT_NE(no_tank.errors.find("s.flight:2: vessel A has no tank 3"), std::string::npos)
      << no_tank.errors;
  const Run bound = Fly("", "vessel A\nframes 1000000000 0.02 until touchdown\nframes 1 0.02\n");
  EXPECT_EQ(bound.status, 1);
  EXPECT_NE(bound.errors.find("s.flight:3: the script would run more than 1000000000 frames"),
            std::string::npos)
      << bound.errors;
}

}  // namespace
}  // namespace ostrel_test
