// A vessel module of chosen numbers, for flying craft other than Ostrel under
// the physics mode: its mass, moments, touchdown points, friction, tanks and
// thrusters come from the environment variable OSTREL_TEST_BODY when the
// class is defined, and it can change them in a chosen frame, so that one
// build serves every row of a table. Test-only: never installed or shipped.
//
//   OSTREL_TEST_BODY="mass=800;pmi=0.3,0.3,0.3;td=0,-1,1,-1,-1,-1,1,-1,-1;
//                     mu=0.5,0.5;tank=100,100;th=0,0,0,0,1,0,20000,3000,1,2;
//                     at=10,mass,600"
//
//   mass=KG              the empty mass (default 1000)
//   pmi=X,Y,Z            the principal moments over the mass, m² (default 1,1,1)
//   td=X,Y,Z,X,Y,Z,X,Y,Z the three touchdown points (default a level triangle 1 m down)
//   mu=LNG,LAT           friction (default 0.5, 0.5)
//   tank=CAP,KG          a tank (repeated: one each; default one of 100 kg, full)
//   th=PX,PY,PZ,DX,DY,DZ,F,ISP,TANK,TYPE
//                        a thruster (repeated) fed by tank number TANK (0: none), in the
//                        group of type TYPE (one group per type); default a hover thruster
//                        of 20 kN at the centre of mass
//   at=FRAME,WHAT,...    in that frame (counted from 1): mass,KG | pmi,X,Y,Z |
//                        td,X,Y,Z,X,Y,Z,X,Y,Z | tank,N,KG | level,N,LEVEL (repeated)
//
// Numbers are read as strtod reads them ("nan" and "inf" too): hostile numbers
// such as 1e308 and NaN reach the host.
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "host/vessel_api.h"
#include "module/ostrel_callbacks.h"

namespace {

std::vector<std::string> Split(const std::string& s, char by) {
  std::vector<std::string> out;
  std::string part;
  for (char c : s) {
    if (c == by) {
      out.push_back(part);
      part.clear();
    } else if (c != ' ' && c != '\n' && c != '\t') {
      part += c;
    }
  }
  if (!part.empty()) out.push_back(part);
  return out;
}

// A number as strtod reads it, "nan" and "inf" on every C library.
double Number(const std::string& w) {
  if (w == "nan") return std::nan("");
  if (w == "inf") return HUGE_VAL;
  if (w == "-inf") return -HUGE_VAL;
  return std::strtod(w.c_str(), nullptr);
}

struct Action {
  long long frame = 0;
  std::string what;
  std::vector<double> values;
};

struct Spec {
  double mass = 1000;
  VECTOR3 pmi{1, 1, 1};
  std::array<VECTOR3, 3> td{{{0, -1, 1.5}, {-1.3, -1, -0.75}, {1.3, -1, -0.75}}};
  double mu[2] = {0.5, 0.5};
  std::vector<std::array<double, 2>> tanks;
  std::vector<std::array<double, 10>> thrusters;
  std::vector<Action> actions;
};

Spec ReadSpec() {
  Spec s;
  const char* env = std::getenv("OSTREL_TEST_BODY");
  const std::string text = env != nullptr ? env : "";
  for (const std::string& item : Split(text, ';')) {
    const auto eq = item.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = item.substr(0, eq);
    const std::vector<std::string> words = Split(item.substr(eq + 1), ',');
    std::vector<double> v;
    v.reserve(words.size());
    for (const std::string& w : words) v.push_back(Number(w));
    if (key == "mass" && v.size() == 1) s.mass = v[0];
    if (key == "pmi" && v.size() == 3) s.pmi = {v[0], v[1], v[2]};
    if (key == "td" && v.size() == 9) {
      for (std::size_t i = 0; i < 3; ++i) s.td[i] = {v[3 * i], v[3 * i + 1], v[3 * i + 2]};
    }
    if (key == "mu" && v.size() == 2) s.mu[0] = v[0], s.mu[1] = v[1];
    if (key == "tank" && v.size() == 2) s.tanks.push_back({v[0], v[1]});
    if (key == "th" && v.size() == 10) {
      std::array<double, 10> t{};
      for (int i = 0; i < 10; ++i) t[i] = v[i];
      s.thrusters.push_back(t);
    }
    if (key == "at" && words.size() >= 2) {
      Action a;
      a.frame = static_cast<long long>(v[0]);
      a.what = words[1];
      a.values.assign(v.begin() + 2, v.end());
      s.actions.push_back(a);
    }
  }
  if (s.tanks.empty()) s.tanks.push_back({100, 100});
  if (s.thrusters.empty()) s.thrusters.push_back({0, 0, 0, 0, 1, 0, 20000, 3000, 1, 2});
  return s;
}

class TestBody : public VESSEL {
 public:
  TestBody(VesselHandle h, int fm) : VESSEL(h, fm) {}

  void Define() {
    spec_ = ReadSpec();
    SetSize(2);
    SetEmptyMass(spec_.mass);
    SetPMI(spec_.pmi);
    SetTouchdownPoints(spec_.td[0], spec_.td[1], spec_.td[2]);
    SetSurfaceFrictionCoeff(spec_.mu[0], spec_.mu[1]);
    for (const auto& t : spec_.tanks) tanks_.push_back(CreatePropellantResource(t[0], t[1], 1));
    std::map<int, std::vector<ThrusterHandle>> groups;
    for (const auto& t : spec_.thrusters) {
      const auto tank = static_cast<std::size_t>(t[8]);
      PropellantHandle ph = tank >= 1 && tank <= tanks_.size() ? tanks_[tank - 1] : nullptr;
      ThrusterHandle th =
          CreateThruster({t[0], t[1], t[2]}, {t[3], t[4], t[5]}, t[6], ph, t[7], 0, 101400);
      thrusters_.push_back(th);
      groups[static_cast<int>(t[9])].push_back(th);
    }
    for (auto& [type, members] : groups) {
      CreateThrusterGroup(members.data(), static_cast<int>(members.size()),
                          static_cast<THGROUP_TYPE>(type));
    }
  }

  void Frame() {
    ++frames_;
    for (const Action& a : spec_.actions) {
      if (a.frame != frames_) continue;
      const std::vector<double>& v = a.values;
      if (a.what == "mass" && v.size() == 1) SetEmptyMass(v[0]);
      if (a.what == "pmi" && v.size() == 3) SetPMI({v[0], v[1], v[2]});
      if (a.what == "td" && v.size() == 9) {
        SetTouchdownPoints({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]});
      }
      const auto n = v.empty() ? 0 : static_cast<std::size_t>(v[0]);
      if (a.what == "tank" && v.size() == 2 && n >= 1 && n <= tanks_.size()) {
        SetPropellantMass(tanks_[n - 1], v[1]);
      }
      if (a.what == "level" && v.size() == 2 && n >= 1 && n <= thrusters_.size()) {
        SetThrusterLevel(thrusters_[n - 1], v[1]);
      }
    }
  }

 private:
  Spec spec_;
  std::vector<PropellantHandle> tanks_;
  std::vector<ThrusterHandle> thrusters_;
  long long frames_ = 0;
};

TestBody* As(VESSEL* v) { return static_cast<TestBody*>(v); }

}  // namespace

extern "C" {

OSTREL_EXPORT VESSEL* ovcInit(VesselHandle hvessel, int flightmodel) {
  return new TestBody(hvessel, flightmodel);
}

OSTREL_EXPORT void ovcExit(VESSEL* vessel) { delete As(vessel); }

OSTREL_EXPORT void ovcSetClassCaps(VESSEL* vessel, ConfigFileHandle /*cfg*/) {
  As(vessel)->Define();
}

// Every line of its block is the host's: the motion items among them.
OSTREL_EXPORT void ovcLoadStateEx(VESSEL* vessel, ScenarioFileHandle scn, StatusHandle status) {
  char* line = nullptr;
  while (oapiReadScenario_nextline(scn, line)) vessel->ParseScenarioLineEx(line, status);
}

OSTREL_EXPORT void ovcTimestep(VESSEL* vessel, double /*simt*/) { As(vessel)->Frame(); }
}
