// Tests of the host program's timeline (--timeline) and state file (--state).
//
// The built program runs a flight; the same flight is replayed here on a host
// session over the built module, and the host state of that replay, read
// directly, is what every row of the timeline and every field checked in the
// state file must show. The flights are the demonstration flight and a
// two-vessel flight with a vessel whose name needs quoting and a vessel that
// exits before the end.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "fixture.h"
#include "headless/scenario_file.h"
#include "ostrel-host/flight_script.h"
#include "program_test_support.h"

namespace {

namespace fs = std::filesystem;
using headless::FlightCommand;
using headless::FlightOp;
using nlohmann::json;
using ostrel_test::Quote;
using ostrel_test::ReadFile;

// RFC 4180 fields: quoted fields may hold commas, quotes (doubled) and line
// breaks. A row that does not end in "\n" fails the test.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // The text is read one character at a time, with `quoted` true between an opening quote and its
  // closing one. Only "\n" ends a row. A carriage return is kept as field text, so a table with
  // CRLF line ends would fail the header check in Check.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  bool was_quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // The look at the next character tells a doubled quote from a closing one. In "a""b" the
      // second quote has another after it, so one quote is added and the index skips the pair; the
      // last quote has none after it and closes the field.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && field.empty() && !was_quoted) {
      quoted = was_quoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
      was_quoted = false;
    } else if (c == '\n') {
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
      was_quoted = false;
    } else {
      field += c;
    }
  }
  EXPECT_FALSE(quoted) << "unterminated quoted field";
  // Rows are stored only when "\n" is read, so text still held here is a last line that was cut
  // short and is missing from the result.
  EXPECT_TRUE(row.empty() && field.empty()) << "last row without a line end";
  return rows;
}

// The order here is the order in which Row adds its cells, and Check pairs the two by index. A
// column added, moved or removed here needs the same change in Row. The four tank columns take one
// cell per tank, so the vessels must have exactly four tanks for the later columns to line up.
const std::vector<std::string> kColumns = {"time",
                                           "frame",
                                           "step",
                                           "vessel",
                                           "gear",
                                           "spin",
                                           "main_indicator",
                                           "retro_indicator",
                                           "hover_indicator",
                                           "main_gauge",
                                           "rcs_gauge",
                                           "cycle",
                                           "touchdown_height",
                                           "friction_longitudinal",
                                           "friction_lateral",
                                           "contact_set",
                                           "ground_contact",
                                           "tank_main",
                                           "tank_attitude",
                                           "tank_beacon",
                                           "tank_fourth",
                                           "group_main",
                                           "group_retro",
                                           "group_hover",
                                           "group_pitch_up",
                                           "group_pitch_down",
                                           "group_yaw_left",
                                           "group_yaw_right",
                                           "group_bank_left",
                                           "group_bank_right",
                                           "group_right",
                                           "group_left",
                                           "group_up",
                                           "group_down",
                                           "group_forward",
                                           "group_back",
                                           "beacon_lit",
                                           "attitude_mode"};

// An expected cell: empty, a number (compared as a double) or a text.
using Cell = std::variant<std::monostate, double, std::string>;

::testing::AssertionResult CellIs(const std::string& got, const Cell& want) {
  if (std::holds_alternative<std::monostate>(want)) {
    if (got.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "'" << got << "' where an empty cell was expected";
  }
  if (const auto* text = std::get_if<std::string>(&want)) {
    if (got == *text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "'" << got << "' where '" << *text << "' was expected";
  }
  const double number = std::get<double>(want);
  char* end = nullptr;
  const double read = std::strtod(got.c_str(), &end);
  // The number must use up the whole cell and equal the wanted double exactly, with no tolerance.
  // The test for an empty cell is needed because strtod returns 0 for empty text and stops at its
  // start, which would otherwise pass as a wanted 0.
  if (!got.empty() && end == got.c_str() + got.size() && read == number) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "'" << got << "' where " << ostrel_test::Show(number) << " was expected";
}

// One distinct pair of touchdown points and friction values. `first_frame` is the number of frames
// already run when the pair was first noted, so 0 means that it was there before the first frame.
struct SeenSet {
  std::array<VECTOR3, 3> touchdown;
  std::array<double, 2> friction;
  long long first_frame;
};

// Compares exactly, as a set applied again carries the same doubles. Both contact values of the
// vessel are dereferenced, so the caller must first check that they are set, as Observe does.
bool SameSet(const SeenSet& s, const HostVessel& v) {
  for (int i = 0; i < 3; ++i) {
    const VECTOR3& a = s.touchdown[i];
    const VECTOR3& b = (*v.cold->contact.touchdown_points)[i];
    if (a.x != b.x || a.y != b.y || a.z != b.z) return false;
  }
  return s.friction == *v.cold->contact.friction;
}

// What the replay remembers of one vessel beside its host state.
struct Memory {
  // In the order of first sight and without duplicates. A set's position counted from 1 is its
  // number in the timeline's contact_set column.
  std::vector<SeenSet> sets;
  // Number of the set seen last, counted from 1; 0 as long as none was seen.
  int in_force = 0;
  // Thruster indices 1 to 8, each entered once, when first seen at full level.
  std::vector<int> beacon_order;
};

// Check runs the program, then Replay carries out the same script in this process. During the
// replay Observe updates `memory_`, Row turns host state into timeline rows, and Expected turns it
// into the fields of the state file. Check then compares these with the program's two files.
// Observe has to run before Row and Expected, because both read the contact set numbers or lists
// that it keeps.
class FlightRecord : public ostrel_test::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    std::string base = (fs::temp_directory_path() / "ostrel-record-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so it needs a writable
    // buffer; `base` holds the real directory name only after the call.
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    work_ = base;
    fs::create_directories(work_ / "build");
  }
  void TearDown() override {
    fs::remove_all(work_);
    HostTest::TearDown();
  }

  // Runs the program on the script with both outputs asked for; returns its
  // exit status.
  int RunProgram(const fs::path& script) {
    // The program runs inside the work directory, so its two outputs and the captured streams land
    // there. The script path is resolved after the cd, so a relative path would be looked up in
    // the work directory and not where the test was started.
    const std::string line = "cd " + Quote(work_.string()) + " && " + Quote(OSTREL_HOST_PROGRAM) +
                             " --quiet --timeline out.csv --state out.json " +
                             Quote(script.string()) + " >stdout 2>stderr";
    const int status = std::system(line.c_str());
    // A run that ended without an exit status gives -1, which Check's comparison with 0 rejects
    // like any other failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Notes contact sets and beacons of every live vessel, as after a command
  // or a frame, `frames` frames into the run.
  void Observe(long long frames) {
    for (const std::string& name : session().Names()) {
      const HostVessel& v = State(name);
      Memory& m = memory_[name];
      const ContactParameters& contact = v.cold->contact;
      // The class may not have set its contact values yet. Such a vessel gets no set, and its
      // `in_force` stays as it was.
      if (contact.touchdown_points && contact.friction) {
        int found = 0;
        for (std::size_t i = 0; i < m.sets.size(); ++i) {
          // A set that comes back gets its old number. After sets A, B and then A again, the list
          // still holds two entries and `in_force` is 1.
          if (SameSet(m.sets[i], v)) found = static_cast<int>(i) + 1;
        }
        if (found == 0) {
          m.sets.push_back({*contact.touchdown_points, *contact.friction, frames});
          found = static_cast<int>(m.sets.size());
        }
        m.in_force = found;
      }
      // Index 0 is left out, and the thruster count bounds the loop for vessels with fewer
      // thrusters. Beacons first seen lit in the same call are entered by rising index, so their
      // order is finer than one call only by that rule.
      for (std::size_t i = 1; i <= 8 && i < v.ThrusterCount(); ++i) {
        const int beacon = static_cast<int>(i);
        if (v.ThrusterLevel(i) == 1.0 && std::find(m.beacon_order.begin(), m.beacon_order.end(),
                                                   beacon) == m.beacon_order.end()) {
          m.beacon_order.push_back(beacon);
        }
      }
    }
  }

  // The row the timeline must hold for a vessel after frame `frame`.
  std::vector<Cell> Row(const std::string& name, long long frame) {
    const HostVessel& v = State(name);
    // Integers are cast to double because a Cell holds nothing, a double or a text. CellIs then
    // compares them as numbers, so a cell "76" matches 76.0.
    std::vector<Cell> row = {host().SimTime(), static_cast<double>(frame), host().SimStep(), name};
    for (std::size_t i = 0; i < 8; ++i) row.emplace_back(v.AnimationState(i));
    const ContactParameters& contact = v.cold->contact;
    row.emplace_back((*contact.touchdown_points)[0].y);
    row.emplace_back((*contact.friction)[0]);
    row.emplace_back((*contact.friction)[1]);
    // Read from `memory_`, not from the host, so Observe must already have run for this frame.
    row.emplace_back(static_cast<double>(memory_[name].in_force));
    row.emplace_back(v.ground_contact ? 1.0 : 0.0);
    for (std::size_t i = 0; i < v.TankCount(); ++i) row.emplace_back(v.TankMass(i));
    // Each type's first group at its actual level: the mean of its thrusters'.
    for (int type = 0; type < 15; ++type) {
      const headless::VesselLists& lists = v.cold->lists;
      const headless::GroupInfo* group = nullptr;
      for (const headless::GroupInfo& g : lists.Groups()) {
        if (g.type == type) {
          group = &g;
          break;
        }
      }
      if (group == nullptr) {
        row.emplace_back(std::monostate{});
        continue;
      }
      // A group is a slice of the shared member list, from `first` for `count` entries, and its
      // members are thruster numbers counted from 1, hence the -1. Two thrusters at 0.5 and 1 give
      // 1.5 / 2 = 0.75.
      double sum = 0;
      for (std::uint32_t m = group->first; m < group->first + group->count; ++m) {
        sum += v.ThrusterLevel(lists.GroupMembers()[m] - 1);
      }
      row.emplace_back(sum / group->count);
    }
    // Lit beacons are joined with spaces, such as "1 3", and none gives "0". The cell is a text
    // even then, so CellIs asks for the exact characters and would refuse "0.0".
    std::string lit;
    for (std::size_t i = 1; i <= 8; ++i) {
      if (v.ThrusterLevel(i) == 1.0) lit += (lit.empty() ? "" : " ") + std::to_string(i);
    }
    row.emplace_back(lit.empty() ? std::string("0") : lit);
    row.emplace_back(static_cast<double>(v.attitude_mode));
    return row;
  }

  // The state file's fields for a vessel, from its host state now (before
  // its ovcExit, while the module's records are alive).
  json Expected(const std::string& name) {
    // The lists start as JSON null and become arrays with their first push_back. A vessel without,
    // say, flares therefore has no such key here, and Check, which walks the keys of this object,
    // does not compare that field.
    const HostVessel& v = State(name);
    const VesselCold& cold = *v.cold;
    const headless::VesselLists& lists = cold.lists;
    json e;
    e["name"] = name;
    e["flight_model"] = cold.flight_model;
    e["ground_contact"] = v.ground_contact;
    e["attitude_mode"] = v.attitude_mode;
    e["size"] = *cold.params.size;
    e["camera_offset"] = {cold.params.camera_offset->x, cold.params.camera_offset->y,
                          cold.params.camera_offset->z};
    for (std::size_t i = 0; i < v.TankCount(); ++i) {
      e["tanks"].push_back({lists.Tanks()[i].max_mass, v.TankMass(i), lists.Tanks()[i].efficiency});
    }
    for (std::size_t i = 0; i < v.ThrusterCount(); ++i) {
      const headless::ThrusterInfo& t = lists.Thrusters()[i];
      e["thrusters"].push_back({{t.pos.x, t.pos.y, t.pos.z},
                                {t.dir.x, t.dir.y, t.dir.z},
                                t.max_thrust,
                                t.tank,
                                v.ThrusterLevel(i)});
    }
    for (std::size_t i = 0; i < v.GroupCount(); ++i) {
      // Made an array at once, so a group without members compares as an empty list and not as
      // null.
      json members = json::array();
      const headless::GroupInfo& g = lists.Groups()[i];
      for (std::uint32_t m = g.first; m < g.first + g.count; ++m) {
        members.push_back(lists.GroupMembers()[m]);
      }
      e["groups"].push_back({g.type, v.GroupLevel(i), members});
    }
    for (const headless::ExhaustRecord& x : lists.Exhausts()) {
      e["flares"].push_back({x.thruster,
                             {x.pos.x, x.pos.y, x.pos.z},
                             {x.dir.x, x.dir.y, x.dir.z},
                             x.lscale,
                             x.wscale});
    }
    for (std::size_t i = 0; i < v.AnimationCount(); ++i) {
      json components = json::array();
      // Components carry the host-wide animation id, not the vessel's index. With a base of 100,
      // the vessel's animation 2 owns the components whose `anim` is 102.
      const unsigned int id = host().AnimationIdBase() + static_cast<unsigned int>(i);
      for (const headless::ComponentInfo& c : lists.Components()) {
        if (c.anim != id) continue;
        const headless::TransformRef r = host().ReadTransform(c.transform);
        // Pairs that start with a string make this an object, while the number lists around it
        // become arrays. Actual takes the file's record whole, so the keys must be the same as in
        // the file: kind 1 adds a reference, an axis and an angle, kind 2 a shift, and other kinds
        // nothing.
        json rec = {{"rec", r.rec}, {"kind", r.kind}, {"mesh", r.mesh}, {"groups", r.groups}};
        if (r.kind == 1) {
          rec["ref"] = {r.ref.x, r.ref.y, r.ref.z};
          rec["axis"] = {r.axis.x, r.axis.y, r.axis.z};
          rec["angle"] = r.angle;
        } else if (r.kind == 2) {
          rec["shift"] = {r.shift.x, r.shift.y, r.shift.z};
        }
        components.push_back({c.state0, c.state1, rec});
      }
      e["animations"].push_back({v.AnimationState(i), components});
    }
    const auto& d = *cold.contact.dock_params;
    e["dock"] = {{d[0].x, d[0].y, d[0].z}, {d[1].x, d[1].y, d[1].z}, {d[2].x, d[2].y, d[2].z}};
    if (!lists.Meshes().empty()) e["mesh"] = host().Mesh(lists.Meshes()[0].mesh)->file_name;
    const Memory& m = memory_[name];
    // The host holds only the contact values now in force, so the earlier sets can come only from
    // what Observe noted.
    for (const SeenSet& s : m.sets) {
      json points = json::array();
      for (const VECTOR3& p : s.touchdown) points.push_back({p.x, p.y, p.z});
      e["contact_sets"].push_back({points, {s.friction[0], s.friction[1]}, s.first_frame});
    }
    e["beacon_order"] = m.beacon_order;
    return e;
  }

  // The same fields, read from the state file's object of a vessel.
  static json Actual(const json& v) {
    // Puts the file's named fields into the same positional arrays that Expected builds, so a
    // change of order in one needs the same change in the other. at() throws on a missing key,
    // which fails the test instead of comparing a null.
    json a;
    a["name"] = v.at("name");
    a["flight_model"] = v.at("flight_model");
    a["ground_contact"] = v.at("ground_contact");
    a["attitude_mode"] = v.at("attitude_mode");
    a["size"] = v.at("class").at("size");
    a["camera_offset"] = v.at("class").at("camera_offset");
    for (const json& t : v.at("tanks")) {
      a["tanks"].push_back({t.at("max_mass"), t.at("mass"), t.at("efficiency")});
    }
    for (const json& t : v.at("thrusters")) {
      a["thrusters"].push_back(
          {t.at("pos"), t.at("dir"), t.at("max_thrust"), t.at("tank"), t.at("level")});
    }
    for (const json& g : v.at("groups")) {
      a["groups"].push_back({g.at("type"), g.at("level"), g.at("members")});
    }
    for (const json& f : v.at("flares")) {
      a["flares"].push_back(
          {f.at("thruster"), f.at("pos"), f.at("dir"), f.at("lscale"), f.at("wscale")});
    }
    for (const json& an : v.at("animations")) {
      json components = json::array();
      for (const json& c : an.at("components")) {
        components.push_back({c.at("state0"), c.at("state1"), c.at("record")});
      }
      a["animations"].push_back({an.at("state"), components});
    }
    const json& d = v.at("docking_port");
    a["dock"] = {d.at("pos"), d.at("dir"), d.at("rot")};
    a["mesh"] = v.at("meshes").at(0).at("file");
    for (const json& s : v.at("contact_sets")) {
      a["contact_sets"].push_back({s.at("touchdown"), s.at("friction"), s.at("first_frame")});
    }
    a["beacon_order"] = v.at("beacon_order");
    return a;
  }

  // Carries out the script on the test's session as the program does,
  // collecting the timeline's expected rows and the state file's expected
  // vessels.
  void Replay(const std::string& script_path) {
    std::string error;
    const auto script = ostrel_host::ParseFlightScript(script_path, ReadFile(script_path), &error);
    ASSERT_TRUE(script.has_value()) << error;
    std::string current;
    long long frames = 0;
    for (const FlightCommand& c : script->commands) {
      switch (c.op) {
        case FlightOp::Vessel:
          ASSERT_NE(session().Create(c.name, c.flight_model), nullptr);
          current = c.name;
          break;
        case FlightOp::VesselFrom: {
          // The path is relative to the work directory, as it was for the program. Check runs the
          // program first, so a file which that run wrote there is already present.
          const auto file = headless::ReadScenarioFile((work_ / c.file).string(), &error);
          ASSERT_TRUE(file.has_value()) << error;
          ASSERT_NE(session().Create(c.name), nullptr);
          session().Load(c.name, file->file_name, file->Find(c.name)->lines);
          current = c.name;
          break;
        }
        case FlightOp::Use:
          current = c.name;
          break;
        case FlightOp::Ground:
          State(current).ground_contact = c.on;
          break;
        case FlightOp::Attitude:
          State(current).attitude_mode = c.mode;
          break;
        case FlightOp::AttitudeLock:
          State(current).attitude_lock = c.on;
          break;
        case FlightOp::Level: {
          // The group's level, and its thrusters', as a simulator's control sets them.
          HostVessel& v = State(current);
          *v.GroupLevelOfType(c.group) = c.value;
          const headless::VesselLists& lists = v.cold->lists;
          for (const headless::GroupInfo& g : lists.Groups()) {
            if (g.type != c.group) continue;
            for (std::uint32_t m = g.first; m < g.first + g.count; ++m) {
              v.ThrusterLevel(lists.GroupMembers()[m] - 1) = c.value;
            }
            // Stops after the first group of the type, the same one whose mean Row reports.
            break;
          }
          break;
        }
        case FlightOp::Mass:
          // Scripts count tanks from 1 and the host from 0: "mass 2 650" sets index 1.
          State(current).TankMass(static_cast<std::size_t>(c.tank - 1)) = c.value;
          break;
        case FlightOp::Key:
          session().Key(current, c.key, c.down, c.held);
          break;
        case FlightOp::Save:
          session().SaveAll();
          break;
        case FlightOp::Load:
          // FAIL returns from Replay, so this case needs no break.
          FAIL() << "a script made a load command";
        case FlightOp::Exit:
          // The order matters: the expected fields need the vessel's last observation and its live
          // host state, so both are taken before the exit. Its memory is erased last, so a later
          // vessel of the same name would start with no contact sets or beacons.
          Observe(frames);
          expected_vessels_.push_back(Expected(c.name));
          session().Exit(c.name);
          memory_.erase(c.name);
          if (current == c.name) current.clear();
          break;
        case FlightOp::Frames:
          for (int i = 0; i < c.count; ++i) {
            session().Frame(c.step);
            // Counted before Observe and Row, so the first frame is number 1 and a set that
            // appears during it gets `first_frame` 1. The rows follow the session's order of
            // names, and Check expects the timeline in that same order.
            ++frames;
            Observe(frames);
            for (const std::string& name : session().Names()) rows_.push_back(Row(name, frames));
            host().ClearLog();
          }
          break;
        case FlightOp::Status:
          break;
        case FlightOp::Gravity:
        case FlightOp::Altitude:
        case FlightOp::Velocity:
          FAIL() << "a scripted run made a physics command";
      }
      // Commands can change contact sets and levels without a frame. Observing here is what gives
      // a set made during creation a `first_frame` of 0.
      Observe(frames);
      host().ClearLog();
    }
    // Vessels that exited are already in the list, so its order can differ from the file's.
    for (const std::string& name : session().Names()) expected_vessels_.push_back(Expected(name));
    frames_ = frames;
  }

  // Runs the program and the replay on one script and compares.
  void Check(const fs::path& script, std::size_t vessels) {
    ASSERT_EQ(RunProgram(script), 0) << ReadFile(work_ / "stderr");
    EXPECT_EQ(ReadFile(work_ / "stdout"), "");  // --quiet
    // An ASSERT inside Replay only leaves Replay. This wrapper also stops Check, which would
    // otherwise compare half-filled rows.
    ASSERT_NO_FATAL_FAILURE(Replay(script.string()));

    const auto table = ParseCsv(ReadFile(work_ / "out.csv"));
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table[0], kColumns);
    ASSERT_EQ(table.size(), rows_.size() + 1) << "one row per vessel per frame";
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      // Stops at the first wrong row or cell. The length check comes first because the loop below
      // indexes the row by column.
      ASSERT_EQ(table[r + 1].size(), kColumns.size()) << "row " << r + 1;
      for (std::size_t c = 0; c < kColumns.size(); ++c) {
        ASSERT_TRUE(CellIs(table[r + 1][c], rows_[r][c]))
            << "row " << r + 1 << ", column " << kColumns[c];
      }
    }

    const std::string text = ReadFile(work_ / "out.json");
    const json doc = json::parse(text);
    // A round trip through the parser gives the same document.
    EXPECT_EQ(json::parse(doc.dump()), doc);
    EXPECT_EQ(doc.at("frames"), frames_);
    // Read from the replay's host after its last frame, and equal to the last bit only if both
    // runs added the same steps in the same order.
    EXPECT_EQ(doc.at("simulation_time").get<double>(), host().SimTime());
    ASSERT_EQ(doc.at("vessels").size(), vessels);
    ASSERT_EQ(expected_vessels_.size(), vessels);
    for (const json& want : expected_vessels_) {
      const auto& all = doc.at("vessels");
      // Looked up by name because the two orders can differ: in the two-vessel flight Wren is
      // first among the expected vessels, as it exits early, but second in the file.
      const auto it = std::find_if(all.begin(), all.end(),
                                   [&](const json& v) { return v.at("name") == want.at("name"); });
      ASSERT_NE(it, all.end()) << want.at("name");
      const json got = Actual(*it);
      for (const auto& [key, value] : want.items()) {
        EXPECT_EQ(got.at(key), value) << want.at("name") << ": " << key;
      }
    }
  }

  fs::path work_;
  // Live vessels only; Replay erases an entry when its vessel exits.
  std::map<std::string, Memory> memory_;
  // One row per live vessel per frame, without the header, so row r here is row r + 1 of the
  // file's table.
  std::vector<std::vector<Cell>> rows_;
  std::vector<json> expected_vessels_;
  long long frames_ = 0;
};

TEST_F(FlightRecord, DemonstrationFlightTimelineAndStateShowTheHostState) {
  ASSERT_NO_FATAL_FAILURE(Check(OSTREL_SOURCE_DIR "/flights/demo.flight", 1));
  // The gear's three contact sets: the class definition's, the extended
  // gear's once it moves (frame 76, the first of the raise), the retracted
  // gear's.
  const json doc = json::parse(ReadFile(work_ / "out.json"));
  const json& v = doc.at("vessels").at(0);
  ASSERT_EQ(v.at("contact_sets").size(), 3u);
  EXPECT_EQ(v.at("contact_sets").at(0).at("first_frame"), 0);
  EXPECT_EQ(v.at("contact_sets").at(1).at("first_frame"), 76);
  EXPECT_EQ(v.at("contact_sets").at(2).at("touchdown_height"), -4.390862);
  EXPECT_EQ(v.at("beacon_order"), json({1, 2, 3, 4, 5, 6, 7, 8}));
  // The second set, that of the extended gear, is in force again at the end, and its return added
  // no fourth set.
  EXPECT_EQ(v.at("contact_set_in_force"), 2);
}

TEST_F(FlightRecord, TwoVesselFlightQuotesNamesAndKeepsAnExitedVessel) {
  const fs::path script = work_ / "two.flight";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before Check starts the program. The flight has 30 + 20 + 120 + 10 = 180 frames and Wren exits
  // before the last 10, which makes 180 + 170 = 350 rows below the header.
  std::ofstream(script, std::ios::binary) << R"(vessel Kite,"2"
vessel Wren 2
frames 30 0.05
use Wren
ground on
key G
level main 0.5
frames 20 0.02
ground off
key G
level hover 1
mass 2 650
frames 120 0.02
use Kite,"2"
attitude 0
attitude-lock on
key NUMPAD_DIVIDE lctrl
exit Wren
frames 10 0.1
)";
  ASSERT_NO_FATAL_FAILURE(Check(script, 2));
  // The name with a comma and quotes is one quoted field.
  const std::string csv = ReadFile(work_ / "out.csv");
  // The leading comma is the end of the step column. The name's own comma makes the quotes around
  // the field necessary, and each quote in the name is doubled.
  EXPECT_NE(csv.find(",\"Kite,\"\"2\"\"\","), std::string::npos);
  const json doc = json::parse(ReadFile(work_ / "out.json"));
  EXPECT_EQ(doc.at("vessels").at(0).at("name"), "Kite,\"2\"");
  EXPECT_EQ(doc.at("vessels").at(0).at("alive"), true);
  EXPECT_EQ(doc.at("vessels").at(1).at("name"), "Wren");
  // An exited vessel keeps its place in the file and is marked as no longer alive.
  EXPECT_EQ(doc.at("vessels").at(1).at("alive"), false);
  EXPECT_EQ(doc.at("vessels").at(1).at("flight_model"), 2);
}

}  // namespace
