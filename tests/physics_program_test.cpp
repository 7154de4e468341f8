// The physics mode of the host program against analytic cases: each flight
// runs through the built program with --physics --timeline --state, and the
// CSV rows and the state file's definition of the vessel give both the
// motion and the numbers the analytic answer needs (masses, thrusters,
// moments, touchdown points), so nothing of the module is written down here.
//
// The beacon ring always has one thruster lit at 0.1 N: each case allows it
// 5e-6 m/s of drift per second flown.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "physics/attitude.h"
#include "physics/craft.h"
#include "physics/energy.h"
#include "program_test_support.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ostrel_test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr double kG = 9.80665;
constexpr double kBeaconDrift = 5e-6;  // m/s per second flown
constexpr double kRadians = 3.14159265358979323846 / 180.0;

// The timeline: the header's columns and each row's fields.
struct Timeline {
  std::map<std::string, std::size_t> column;
  std::vector<std::vector<std::string>> rows;

  double At(std::size_t row, const std::string& name) const {
    const std::string& f = rows.at(row).at(column.at(name));
    return f.empty() ? std::nan("") : std::stod(f);
  }
  double Last(const std::string& name) const { return At(rows.size() - 1, name); }
  std::size_t Size() const { return rows.size(); }
};

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  for (char c : line) {
    if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(field);
  return fields;
}

Timeline ParseTimeline(const std::string& text) {
  Timeline t;
  const std::vector<std::string> lines = Lines(text);
  if (lines.empty()) return t;
  const std::vector<std::string> header = Fields(lines[0]);
  for (std::size_t i = 0; i < header.size(); ++i) t.column[header[i]] = i;
  for (std::size_t i = 1; i < lines.size(); ++i) t.rows.push_back(Fields(lines[i]));
  return t;
}

physics::Vec3 V(const json& a) {
  return {a.at(0).get<double>(), a.at(1).get<double>(), a.at(2).get<double>()};
}

// The vessel's definition as the state file gives it.
struct Craft {
  double empty_mass = 0;
  physics::Vec3 pmi;
  std::vector<physics::Thruster> thrusters;
  std::vector<double> tanks;
  std::map<int, std::vector<int>> groups;                    // type -> thruster indices
  std::map<int, std::array<physics::Vec3, 3>> contact_sets;  // number -> points
};

Craft CraftOf(const json& vessel) {
  Craft c;
  c.empty_mass = vessel.at("class").at("empty_mass").get<double>();
  c.pmi = V(vessel.at("class").at("pmi"));
  for (const json& t : vessel.at("thrusters")) {
    const int tank = t.at("tank").is_null() ? -1 : t.at("tank").get<int>() - 1;
    c.thrusters.push_back({V(t.at("pos")), V(t.at("dir")), t.at("max_thrust").get<double>(),
                           t.at("isp").get<double>(), tank});
  }
  for (const json& t : vessel.at("tanks")) c.tanks.push_back(t.at("mass").get<double>());
  for (const json& g : vessel.at("groups")) {
    std::vector<int> members;
    for (const json& m : g.at("members")) members.push_back(m.get<int>() - 1);
    c.groups.emplace(g.at("type").get<int>(), members);
  }
  for (const json& s : vessel.at("contact_sets")) {
    const json& p = s.at("touchdown");
    c.contact_sets[s.at("number").get<int>()] = {V(p.at(0)), V(p.at(1)), V(p.at(2))};
  }
  return c;
}

// The static three-point loads of a level craft, by moments about the centre
// of mass, solved by Cramer's rule.
std::array<double, 3> StaticLoads(const std::array<physics::Vec3, 3>& p, double weight) {
  auto det = [](const std::array<std::array<double, 3>, 3>& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  const std::array<std::array<double, 3>, 3> a{
      {{1, 1, 1}, {p[0].x, p[1].x, p[2].x}, {p[0].z, p[1].z, p[2].z}}};
  const double d = det(a);
  std::array<double, 3> loads{};
  for (int i = 0; i < 3; ++i) {
    auto m = a;
    m[0][i] = weight;
    m[1][i] = 0;
    m[2][i] = 0;
    loads[i] = det(m) / d;
  }
  return loads;
}

class PhysicsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(_WIN32)
    std::random_device random;
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
      const fs::path p = fs::temp_directory_path() / ("ostrel-physics-" + std::to_string(random()));
      if (fs::create_directory(p)) root_ = p;
    }
    ASSERT_FALSE(root_.empty());
#else
    std::string base = (fs::temp_directory_path() / "ostrel-physics-XXXXXX").string();
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    root_ = base;
#endif
  }
  void TearDown() override { fs::remove_all(root_); }

  // What a run gave. (Its implicit moves are those of its members, the JSON
  // value's among them, which the check takes for throwing.)
  struct Run {  // NOLINT(bugprone-exception-escape)
    int status = -1;
    std::string account;
    std::string errors;
    Timeline timeline;
    std::string timeline_text;
    json vessel;  // the first vessel of the state file
  };

  // Runs the script with --physics (and the options given) in the test's folder.
  Run Fly(const std::string& script, const std::string& options = "--physics") {
    std::ofstream(root_ / "s.flight", std::ios::binary) << script;
    const fs::path out = root_ / "out";
    const fs::path err = root_ / "err";
#if defined(_WIN32)
    // cmd.exe would take the quotes of a line that starts with one for its own.
    const std::string start = "cd /d " + Quote(root_.string()) + " && ";
#else
    const std::string start;
#endif
    const std::string command = start + Quote(ProgramPath()) + " " + options + " --timeline " +
                                Quote((root_ / "t.csv").string()) + " --state " +
                                Quote((root_ / "s.json").string()) + " " +
                                Quote((root_ / "s.flight").string()) + " >" + Quote(out.string()) +
                                " 2>" + Quote(err.string());
    Run r;
    const int raw = std::system(command.c_str());
#if defined(_WIN32)
    r.status = raw;
#else
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    r.account = ReadFile(out);
    r.errors = ReadFile(err);
    r.timeline_text = ReadFile(root_ / "t.csv");
    r.timeline = ParseTimeline(r.timeline_text);
    const std::string state = ReadFile(root_ / "s.json");
    if (!state.empty()) {
      const json vessels = json::parse(state).at("vessels");
      if (!vessels.empty()) r.vessel = vessels.at(0);
    }
    return r;
  }

  fs::path root_;
};

TEST_F(PhysicsProgram, AnalyticCases) {
  struct Case {
    std::string name;
    std::string script;
    std::function<void(const Run&, const Craft&)> check;
  };
  const std::vector<Case> cases = {
      {"free fall from 100 m for 2 s: 100 - g t^2 / 2 within 1e-6 m",
       "vessel A\naltitude 100\nframes 100 0.02\n",
       [](const Run& r, const Craft&) {
         const double t = r.timeline.Last("time");
         EXPECT_NEAR(t, 2.0, 1e-12);
         EXPECT_NEAR(r.timeline.Last("altitude"), 100 - kG * t * t / 2,
                     1e-6 + kBeaconDrift * t * t / 2);
         EXPECT_NEAR(r.timeline.Last("vy"), -kG * t, 1e-9 + kBeaconDrift * t);
         EXPECT_EQ(r.timeline.Last("ground_contact"), 0);
       }},
      {"main engine 10 s without gravity: dv = isp ln(m0/m1) within 1e-6, mass drawn within 1e-9",
       "vessel A\ngravity 0\naltitude 100\nframes 1 0.02\nlevel main 1\nframes 500 0.02\n",
       [](const Run& r, const Craft& c) {
         const std::vector<int>& main = c.groups.at(0);
         double thrust = 0;
         for (int i : main) thrust += c.thrusters[static_cast<std::size_t>(i)].max_thrust;
         const double isp = c.thrusters[static_cast<std::size_t>(main[0])].isp;
         const double m0 = r.timeline.At(0, "mass");
         const double m1 = r.timeline.Last("mass");
         const double dv = r.timeline.Last("vz") - r.timeline.At(0, "vz");
         EXPECT_NEAR(dv / (isp * std::log(m0 / m1)), 1.0, 1e-6 + kBeaconDrift * 10 / dv);
         const double drawn = r.timeline.At(0, "tank_main") - r.timeline.Last("tank_main");
         EXPECT_NEAR(drawn, thrust / isp * 10, 1e-9);
         EXPECT_NEAR(r.timeline.Last("vy"), 0, kBeaconDrift * 10);
       }},
      {"main tank running dry: the thrust stops there (dv = isp ln(m0/(m0 - 1 kg))), told",
       "vessel A\ngravity 0\naltitude 100\nmass 1 1\nlevel main 1\nframes 50 0.02\n",
       [](const Run& r, const Craft& c) {
         const std::vector<int>& main = c.groups.at(0);
         double thrust = 0;
         for (int i : main) thrust += c.thrusters[static_cast<std::size_t>(i)].max_thrust;
         const double isp = c.thrusters[static_cast<std::size_t>(main[0])].isp;
         EXPECT_EQ(r.timeline.Last("tank_main"), 0);
         // 1 kg at thrust / isp kg/s: empty in the frame that ends at or just after 1 kg drawn.
         const auto frame = static_cast<long long>(std::ceil(1 / (thrust / isp * 0.02) - 1e-9));
         const std::string told = "A: main tank empty at frame ";
         const std::size_t at = r.account.find(told);
         ASSERT_NE(at, std::string::npos) << r.account;
         const long long said = std::stoll(r.account.substr(at + told.size()));
         EXPECT_GE(said, frame);
         EXPECT_LE(said, frame + 1);
         const double m1 = r.timeline.Last("mass");
         EXPECT_NEAR(r.timeline.Last("vz") / (isp * std::log((m1 + 1) / m1)), 1.0, 1e-6);
         // All the frames after it only drift by the beacon's push.
         const double v = r.timeline.At(static_cast<std::size_t>(said), "vz");
         EXPECT_NEAR(r.timeline.Last("vz"), v, kBeaconDrift * 1.0);
         // The level stays: the script's, and each member's.
         EXPECT_EQ(r.timeline.Last("group_main"), 1);
         for (int i : main) {
           EXPECT_EQ(r.vessel.at("thrusters").at(static_cast<std::size_t>(i)).at("level"), 1.0);
         }
       }},
      {"hover from rest: airborne within 0.5 s, the gear refuses to rise before it",
       "vessel A\nkey G\nframes 5 0.02\nlevel hover 1\nframes 25 0.02\nkey G\nframes 10 0.02\n",
       [](const Run& r, const Craft&) {
         ASSERT_EQ(r.timeline.Size(), 40u);
         for (std::size_t i = 0; i < 5; ++i) {
           EXPECT_EQ(r.timeline.At(i, "ground_contact"), 1) << i;
           EXPECT_EQ(r.timeline.At(i, "gear"), 0) << "the gear rose on the ground";
         }
         EXPECT_EQ(r.timeline.At(29, "ground_contact"), 0) << "not airborne 0.5 s after";
         EXPECT_GT(r.timeline.At(29, "altitude"), r.timeline.At(0, "altitude"));
         EXPECT_GT(r.timeline.Last("gear"), 0) << "the gear did not rise in flight";
         EXPECT_NE(r.account.find("A: lifted off at frame "), std::string::npos) << r.account;
       }},
      {"slide at 5 m/s along z, engines off, friction 0.07: v^2 / (2 mu g) within 1%",
       "vessel A\nframes 1 0.02\nvelocity 0 0 5\nframes 1000 0.02\n",
       [](const Run& r, const Craft&) {
         const double distance = r.timeline.Last("z") - r.timeline.At(0, "z");
         const double mu = r.timeline.At(0, "friction_longitudinal");
         EXPECT_EQ(mu, 0.07);
         EXPECT_NEAR(distance / (25 / (2 * mu * kG)), 1.0, 0.01);
         EXPECT_LT(std::fabs(r.timeline.Last("vz")), 1e-3);
         EXPECT_EQ(r.timeline.Last("ground_contact"), 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Run r = Fly(c.script);
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_GT(r.timeline.Size(), 0u);
    c.check(r, CraftOf(r.vessel));
  }
}

// Each rotation group at full level for 1 s without gravity: the angular
// speed tau / I t about its axis (the inertia falling with the propellant
// drawn), nothing about the other axes, no translation, and the attitude tank
// 0.0175 kg lighter.
TEST_F(PhysicsProgram, RotationGroupsTurnAboutTheirAxesOnly) {
  for (int type = 3; type <= 8; ++type) {
    SCOPED_TRACE("group type " + std::to_string(type));
    const Run r = Fly("vessel A\ngravity 0\naltitude 100\nframes 1 0.02\nlevel " +
                      std::to_string(type) + " 1\nframes 50 0.02\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const Craft c = CraftOf(r.vessel);
    physics::Vec3 torque;
    double draw = 0;
    for (int i : c.groups.at(type)) {
      const physics::Thruster& t = c.thrusters[static_cast<std::size_t>(i)];
      torque += physics::Cross(t.pos, t.max_thrust * t.dir);
      draw += t.max_thrust / t.isp;
    }
    const double m0 = r.timeline.At(0, "mass");
    const double m1 = r.timeline.Last("mass");
    const double t = r.timeline.Last("time") - r.timeline.At(0, "time");
    // ω = τ / pmi ∫ dt / m(t), the mass falling linearly.
    const double integral = std::log(m0 / m1) / ((m0 - m1) / t);
    const std::array<double, 3> expected{torque.x / c.pmi.x * integral,
                                         torque.y / c.pmi.y * integral,
                                         torque.z / c.pmi.z * integral};
    const std::array<double, 3> got{r.timeline.Last("wx"), r.timeline.Last("wy"),
                                    r.timeline.Last("wz")};
    int axes = 0;
    for (int k = 0; k < 3; ++k) {
      // The beacon's 0.1 N at some 10 m turns the craft by under 1e-6 rad/s in a second.
      if (std::fabs(expected[k]) > 1e-3) {
        ++axes;
        EXPECT_NEAR(got[k] / expected[k], 1.0, 1e-6) << "axis " << k;
      } else {
        EXPECT_NEAR(got[k], 0, 1e-6) << "axis " << k;
      }
    }
    EXPECT_EQ(axes, 1);
    for (const char* v : {"vx", "vy", "vz"}) {
      EXPECT_NEAR(r.timeline.Last(v), 0, kBeaconDrift * t) << v;
    }
    const double drawn = r.timeline.At(0, "tank_attitude") - r.timeline.Last("tank_attitude");
    EXPECT_NEAR(drawn, draw * t, 1e-9);
    EXPECT_NEAR(drawn, 0.0175, 1e-9);
  }
}

// At rest on each contact set the module sends: the class's, the gear's
// retracted set (raised in flight, landed on) and its extended set (lowered
// on the ground, the craft lifted onto it). The loads sum to the weight and
// match the static three-point solution within 1% (the craft tilts a little
// on its springs).
TEST_F(PhysicsProgram, AtRestTheLoadsCarryTheWeightOnEverySet) {
  // Raised in flight, the gear's points stand 4.39 m below the centre of
  // mass: the craft is set down with them 6 cm above the ground.
  const Run r =
      Fly("vessel A\nframes 100 0.02\n"             // rest on the class's set
          "level hover 1\nframes 20 0.02\nkey G\n"  // lift off, gear up
          "level hover 0.4651\nframes 450 0.02\nlevel hover 0\n"
          "velocity 0 0 0\naltitude 4.45\nframes 600 0.02\n"  // set down, rest
          "key G\nframes 800 0.02\n");                        // gear lowered on the ground
  ASSERT_EQ(r.status, 0) << r.errors;
  const Craft c = CraftOf(r.vessel);
  ASSERT_EQ(c.contact_sets.size(), 3u) << r.account;
  const std::vector<std::size_t> at_rest{99, 100 + 20 + 450 + 600 - 1, r.timeline.Size() - 1};
  std::vector<int> sets;
  for (std::size_t row : at_rest) {
    SCOPED_TRACE("row " + std::to_string(row));
    ASSERT_LT(row, r.timeline.Size());
    EXPECT_EQ(r.timeline.At(row, "ground_contact"), 1);
    EXPECT_LT(
        std::hypot(r.timeline.At(row, "vx"), r.timeline.At(row, "vy"), r.timeline.At(row, "vz")),
        1e-3);
    const double weight = r.timeline.At(row, "mass") * kG;
    const std::array<double, 3> load{r.timeline.At(row, "load1"), r.timeline.At(row, "load2"),
                                     r.timeline.At(row, "load3")};
    EXPECT_NEAR((load[0] + load[1] + load[2]) / weight, 1.0, 1e-6);
    const int set = static_cast<int>(r.timeline.At(row, "contact_set"));
    sets.push_back(set);
    const std::array<double, 3> expected = StaticLoads(c.contact_sets.at(set), weight);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(load[i] / expected[i], 1.0, 0.01) << "point " << i;
  }
  // Three different sets: the class's, the gear up, the gear down.
  EXPECT_NE(sets[0], sets[1]);
  EXPECT_NE(sets[1], sets[2]);
  EXPECT_NE(r.account.find("lifted onto its new touchdown points"), std::string::npos) << r.account;
}

// Dropped with its lowest point 1 m above the ground: its energy, the
// springs' included, never grows between frames (by more than 1e-6 of m g h);
// it touches down at sqrt(2 g h), told in the account, and is at rest within
// 5 s.
TEST_F(PhysicsProgram, ADropFromOneMetreLandsAndComesToRest) {
  const Run probe = Fly("vessel A\n");
  ASSERT_EQ(probe.status, 0) << probe.errors;
  const Craft c = CraftOf(probe.vessel);
  const double lowest = c.contact_sets.at(1)[0].y;
  const double h = 1.0;
  std::string altitude = std::to_string(h - lowest);
  const Run r = Fly("vessel A\naltitude " + altitude + "\nframes 250 0.02\n");
  ASSERT_EQ(r.status, 0) << r.errors;
  const double drop = std::stod(altitude) + lowest;

  // "A: touched down at frame N at V m/s"
  const std::size_t told = r.account.find("A: touched down at frame ");
  ASSERT_NE(told, std::string::npos) << r.account;
  const std::string line = r.account.substr(told, r.account.find('\n', told) - told);
  const std::size_t at = line.rfind(" at ");
  ASSERT_NE(line.find(" m/s", at), std::string::npos) << line;
  EXPECT_NEAR(std::stod(line.substr(at + 4)) / std::sqrt(2 * kG * drop), 1.0, 1e-3) << line;

  Craft cc = c;
  std::vector<double> levels(cc.thrusters.size(), 0.0);
  const std::array<physics::Vec3, 3> points = c.contact_sets.at(1);
  double before = std::nan("");
  double mgh = 0;
  bool rest = false;
  for (std::size_t i = 0; i < r.timeline.Size(); ++i) {
    const Timeline& t = r.timeline;
    std::vector<double> tanks{t.At(i, "tank_main"), t.At(i, "tank_attitude"),
                              t.At(i, "tank_beacon"), t.At(i, "tank_fourth")};
    physics::Craft craft;
    craft.empty_mass = cc.empty_mass;
    craft.pmi = cc.pmi;
    craft.thrusters = cc.thrusters;
    craft.levels = levels;
    craft.tank_mass = tanks;
    craft.touchdown = points;
    physics::State s;
    s.position = {t.At(i, "x"), t.At(i, "altitude"), t.At(i, "z")};
    s.velocity = {t.At(i, "vx"), t.At(i, "vy"), t.At(i, "vz")};
    s.attitude = physics::AttitudeOf(
        {t.At(i, "pitch") * kRadians, t.At(i, "bank") * kRadians, t.At(i, "heading") * kRadians});
    s.omega = {t.At(i, "wx"), t.At(i, "wy"), t.At(i, "wz")};
    const double e = physics::EnergyOf(craft, physics::World{}, s).Total();
    if (i == 0) mgh = physics::MassOf(craft) * kG * drop;
    if (!std::isnan(before)) {
      EXPECT_LE(e - before, 1e-6 * mgh) << "frame " << i + 1;
    }
    before = e;
    const bool still = std::hypot(s.velocity.x, s.velocity.y, s.velocity.z) < 1e-3 &&
                       std::hypot(s.omega.x, s.omega.y, s.omega.z) < 1e-4;
    if (still && t.At(i, "time") <= 5.0) rest = true;
  }
  EXPECT_TRUE(rest) << "not at rest within 5 s";
  EXPECT_EQ(r.timeline.Last("ground_contact"), 1);
}

// The hop of flights/hop.flight keeps the story it had under the model before
// this one (lift-off at frame 55, touchdown at frame 2160 at 2.116656758 m/s,
// at rest at (0, 8.879792, 0.000721) m): the same frames, the touchdown speed
// within 1%, the resting place within 1 cm.
TEST_F(PhysicsProgram, OstrelsHopKeepsItsStory) {
  const Run r = Fly(ReadFile(SourceFile("flights/hop.flight")));
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.account.find("Ostrel: lifted off at frame 55\n"), std::string::npos) << r.account;
  const std::string told = "Ostrel: touched down at frame 2160 at ";
  const std::size_t at = r.account.find(told);
  ASSERT_NE(at, std::string::npos) << r.account;
  EXPECT_NEAR(std::stod(r.account.substr(at + told.size())) / 2.116656758, 1.0, 0.01);
  EXPECT_EQ(r.account.find("touched down", at + told.size()), std::string::npos)
      << "a second touchdown";
  const json& p = r.vessel.at("motion").at("position");
  EXPECT_LT(std::hypot(p.at(0).get<double>() - 0, p.at(1).get<double>() - 8.879792,
                       p.at(2).get<double>() - 0.000721),
            0.01);
  EXPECT_NE(r.account.rfind("at rest           yes"), std::string::npos);
}

TEST_F(PhysicsProgram, TheSameFlightTwiceGivesTheSameTimelineBytes) {
  const std::string script =
      "vessel A\nlevel hover 1\nframes 30 0.02\nkey G\nlevel hover 0.3\nframes 200 0.02\n";
  const Run a = Fly(script);
  const Run b = Fly(script);
  ASSERT_EQ(a.status, 0) << a.errors;
  EXPECT_GT(a.timeline.Size(), 0u);
  EXPECT_EQ(a.timeline_text, b.timeline_text);
}

// What only a physics run accepts, and what it refuses.
TEST_F(PhysicsProgram, ScriptCommandsOfEitherModeAreRefusedInTheOther) {
  struct Case {
    std::string script;
    std::string options;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"vessel A\naltitude 5\n", "", "s.flight:2: altitude needs --physics"},
      {"vessel A\nvelocity 0 0 1\n", "", "s.flight:2: velocity needs --physics"},
      {"gravity 1.62\n", "", "s.flight:1: gravity needs --physics"},
      {"vessel A\nground on\n", "--physics",
       "s.flight:2: ground is not set by the script under --physics"},
      {"altitude 5\n", "--physics", "s.flight:1: no current vessel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script + " " + c.options);
    const Run r = Fly(c.script, c.options);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find(c.error), std::string::npos) << r.errors;
  }
}

// The scripted timeline has none of the motion's columns; the physics one
// has them after the scripted ones, in order, and the state file the final motion.
TEST_F(PhysicsProgram, TheMotionsColumnsAndStateOnlyUnderPhysics) {
  const Run scripted = Fly("vessel A\nframes 2 0.02\n", "");
  ASSERT_EQ(scripted.status, 0) << scripted.errors;
  EXPECT_EQ(scripted.timeline.column.count("altitude"), 0u);
  EXPECT_FALSE(scripted.vessel.contains("motion"));
  const Run flown = Fly("vessel A\nframes 2 0.02\n");
  ASSERT_EQ(flown.status, 0) << flown.errors;
  const std::vector<std::string> motion{"x",     "altitude", "z",       "vx",   "vy", "vz",
                                        "pitch", "bank",     "heading", "wx",   "wy", "wz",
                                        "mass",  "load1",    "load2",   "load3"};
  const std::size_t first = scripted.timeline.column.size();
  for (std::size_t i = 0; i < motion.size(); ++i) {
    ASSERT_EQ(flown.timeline.column.count(motion[i]), 1u) << motion[i];
    EXPECT_EQ(flown.timeline.column.at(motion[i]), first + i) << motion[i];
  }
  const json& m = flown.vessel.at("motion");
  EXPECT_EQ(m.at("position").at(1).get<double>(), flown.timeline.Last("altitude"));
  EXPECT_EQ(m.at("mass").get<double>(), flown.timeline.Last("mass"));
}

// A physics run saves the motion as host items in the shortest text that
// reads back as the same double, and a physics run that loads them starts
// there; a scripted run reads and keeps them, without a warning.
TEST_F(PhysicsProgram, TheMotionIsSavedAndLoadedBackExactly) {
  const std::string saved = (root_ / "saved.scn").string();
  const Run flown = Fly("vessel A\nlevel hover 1\nframes 30 0.02\nsave " + saved + "\n");
  ASSERT_EQ(flown.status, 0) << flown.errors;
  const std::string text = ReadFile(saved);
  std::map<std::string, std::vector<double>> items;
  for (const std::string& line : Lines(text)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    std::vector<double> values;
    for (double v = 0; in >> v;) values.push_back(v);
    items[key] = values;
  }
  const json& m = flown.vessel.at("motion");
  for (const auto& [item, key] :
       std::vector<std::pair<std::string, std::string>>{{"POSITION", "position"},
                                                        {"VELOCITY", "velocity"},
                                                        {"ANGULAR_VELOCITY", "angular_velocity"},
                                                        {"ATTITUDE", "attitude"}}) {
    SCOPED_TRACE(item);
    ASSERT_EQ(items.count(item), 1u) << text;
    ASSERT_EQ(items[item].size(), m.at(key).size());
    for (std::size_t i = 0; i < items[item].size(); ++i) {
      EXPECT_EQ(items[item][i], m.at(key).at(i).get<double>()) << i;
    }
  }
  EXPECT_NE(text.find("STATUS FLYING"), std::string::npos) << text;

  const Run loaded = Fly("vessel A from " + saved + "\n");
  ASSERT_EQ(loaded.status, 0) << loaded.errors;
  const json& back = loaded.vessel.at("motion");
  for (const char* key : {"position", "velocity", "angular_velocity", "attitude"}) {
    EXPECT_EQ(back.at(key), m.at(key)) << key;
  }
  EXPECT_EQ(loaded.vessel.at("ground_contact"), false);

  const std::string again = (root_ / "again.scn").string();
  const Run scripted = Fly("vessel A from " + saved + "\nsave " + again + "\n", "");
  ASSERT_EQ(scripted.status, 0) << scripted.errors;
  EXPECT_EQ(scripted.errors, "");
  EXPECT_EQ(ReadFile(again), text);
}

#if defined(OSTREL_FAULTY_DIR)
// A module that leaves its mass, moments and touchdown points unset cannot fly.
TEST_F(PhysicsProgram, AVesselWithoutWhatFlightNeedsIsAnError) {
  const std::string module =
      FromEnvironment("OSTREL_FAULTY_DIR", OSTREL_FAULTY_DIR) + "/faulty_bare" OSTREL_MODULE_SUFFIX;
  const Run r = Fly("vessel A\nframes 1 0.02\n", "--physics --module " + Quote(module));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("s.flight:1: vessel A cannot fly with --physics: the module set no "),
            std::string::npos)
      << r.errors;
}
#endif

}  // namespace
}  // namespace ostrel_test
