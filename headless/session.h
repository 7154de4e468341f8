// A driver that runs module vessels in the headless host, as the simulator
// would: it creates host vessels, calls the module's callbacks in the order
// the simulator does, records each callback in the host's log and keeps the
// simulation clock.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "headless/host.h"
#include "headless/module_library.h"
#include "headless/scenario_file.h"
#include "headless/vessel_view.h"
#include "host/host_api.h"

namespace headless {

// Key codes and modifier keys of the key-state array.
enum class Modifier { LeftShift, RightShift, LeftCtrl, RightCtrl };
HOST_API std::uint8_t ModifierKeyCode(Modifier m);  // 0x2A, 0x36, 0x1D, 0x9D
HOST_API const char* ModifierName(Modifier m);      // "lshift", "rshift", "lctrl", "rctrl"

class HOST_API Session {
 public:
  // A live vessel of the session. Commands resolve a vessel's name once and
  // pass this on; it stays valid until the vessel exits.
  struct Vessel {
    std::string name;
    VesselHandle handle = nullptr;
    VESSEL* instance = nullptr;
    HostVessel* state = nullptr;  // the host's state of the vessel
    std::size_t order = 0;        // position in creation order (internal)
    // Its number among all the vessels the session created, from 0 in
    // creation order and never reused: what code above the session keeps
    // its own records of a vessel by.
    std::size_t number = 0;
  };

  // Resets the host and drives vessels of the given module, which must
  // outlive the session.
  explicit Session(const ModuleLibrary& module);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // Calls ovcExit for every vessel still alive.
  ~Session();

  // The live vessel of a name, or null.
  Vessel* Find(const std::string& name);
  const Vessel* Find(const std::string& name) const;
  // The live vessel of a name; std::out_of_range when there is none.
  Vessel& Get(const std::string& name);
  const Vessel& Get(const std::string& name) const;

  // ovcInit with the flight-model setting. Returns the new vessel, or null
  // when the module returned no instance; then no vessel of that name is
  // kept. Names are unique among live vessels: a name in use calls nothing,
  // records nothing and returns null (callers check Find first).
  Vessel* InitVessel(const std::string& name, int flight_model = 1);
  // ovcSetClassCaps with a fresh configuration-file handle (or the one given).
  void SetClassCaps(Vessel& v);
  void SetClassCaps(Vessel& v, ConfigFileHandle cfg);
  // InitVessel followed by SetClassCaps.
  Vessel* CreateVessel(const std::string& name, int flight_model = 1);
  // ovcLoadStateEx with the lines of a block.
  void Load(Vessel& v, const std::string& file_name, const std::vector<ScenarioLine>& lines);
  // ovcSaveState; returns the lines the vessel wrote.
  std::vector<ScenarioLine> Save(Vessel& v);
  // One block per live vessel, in creation order.
  std::vector<ScenarioBlock> SaveAll();
  // One frame of step seconds for every live vessel in creation order.
  void Frame(double step);
  void Frames(long long count, double step) {
    for (long long i = 0; i < count; ++i) Frame(step);
  }
  // ovcTimestep for one vessel only, with the current step and time.
  void Timestep(Vessel& v);
  // One buffered key event; returns what ovcConsumeBufferedKey returned.
  int Key(Vessel& v, std::uint32_t key, bool down, const std::vector<Modifier>& held = {});
  // ovcExit; the vessel is gone and `v` with it.
  void Exit(Vessel& v);

  // The same by name: each resolves the name once and needs a live vessel of
  // that name (std::out_of_range otherwise), except Init/Create, which
  // return the instance or null as InitVessel does.
  VESSEL* Init(const std::string& name, int flight_model = 1);
  void SetClassCaps(const std::string& name) { SetClassCaps(Get(name)); }
  void SetClassCaps(const std::string& name, ConfigFileHandle cfg) { SetClassCaps(Get(name), cfg); }
  VESSEL* Create(const std::string& name, int flight_model = 1);
  void Load(const std::string& name, const std::string& file_name,
            const std::vector<ScenarioLine>& lines) {
    Load(Get(name), file_name, lines);
  }
  void LoadText(const std::string& name, const std::vector<std::string>& lines);
  std::vector<ScenarioLine> Save(const std::string& name) { return Save(Get(name)); }
  void Timestep(const std::string& name) { Timestep(Get(name)); }
  int Key(const std::string& name, std::uint32_t key, bool down,
          const std::vector<Modifier>& held = {}) {
    return Key(Get(name), key, down, held);
  }
  void Exit(const std::string& name) { Exit(Get(name)); }

  // The vessel's host-side state through its public description.
  VesselView View(const Vessel& v) const;
  VesselView View(const std::string& name) const { return View(Get(name)); }
  // What the host reports to the vessel, as the simulator would set it.
  void SetGroundContact(Vessel& v, bool on);
  void SetAttitudeMode(Vessel& v, int mode);
  void SetAttitudeLock(Vessel& v, bool on);
  // The level of a group by index, or of the first group of a type (false
  // when the vessel has none of that type).
  void SetGroupLevel(Vessel& v, std::size_t index, double level);
  bool SetGroupLevelOfType(Vessel& v, int type, double level);
  // A tank's mass in kg; std::out_of_range for a tank the vessel lacks.
  void SetTankMass(Vessel& v, std::size_t index, double mass);
  // A thruster's level, as a host's control of its group sets it;
  // std::out_of_range for a thruster the vessel lacks.
  void SetThrusterLevel(Vessel& v, std::size_t index, double level);
  // The motion items a save writes (a physics run's motion).
  void SetMotion(Vessel& v, const MotionItems& motion);

  bool Has(const std::string& name) const { return Find(name) != nullptr; }
  VESSEL* Instance(const std::string& name) const;
  // The record of a live vessel, for the host library's own tests and the
  // benchmarks that read it; code above the library uses View.
  HostVessel& State(const std::string& name);
  std::vector<std::string> Names() const;  // live vessels, creation order
  // Live vessels in creation order.
  std::vector<Vessel*> Vessels() const;
  std::size_t Count() const { return by_name_.size(); }
  // Frames run in this session.
  long long FrameCount() const { return frames_; }

  Host& host() const { return Host::instance(); }

 private:
  void Callback(const Vessel& v, const char* cb, std::initializer_list<Value> args);
  void Return(const Vessel& v, const char* cb, const Value& ret);
  void ExitOnly(Vessel& v);  // ovcExit and the host vessel gone; still listed
  void Forget(Vessel& v);

  const Callbacks& cb_;
  // The entries of the name map come from a pool of their own, side by side
  // rather than among the vessels' records, so that a lookup among many
  // vessels stays within a few cache-friendly blocks.
  std::pmr::unsynchronized_pool_resource names_pool_;
  std::pmr::unordered_map<std::string, std::unique_ptr<Vessel>> by_name_{&names_pool_};
  // Live vessels in creation order; exited ones leave a null behind until
  // the nulls outnumber the vessels and the list is compacted.
  std::vector<Vessel*> order_;
  // The same, with what a frame needs of each, side by side (null state for
  // a hole), so that a frame over many vessels reads one array.
  struct Live {
    VESSEL* instance = nullptr;
    HostVessel* state = nullptr;
  };
  std::vector<Live> live_;
  std::size_t holes_ = 0;
  std::size_t created_ = 0;  // vessels created, for their numbers
  long long frames_ = 0;
};

}  // namespace headless
