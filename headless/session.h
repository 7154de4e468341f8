// A driver that runs module vessels in the headless host, as the simulator
// would: it creates host vessels, calls the module's callbacks in the order
// the simulator does, records each callback in the host's log and keeps the
// simulation clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "headless/host_state.h"
#include "headless/module_library.h"
#include "headless/scenario_file.h"
#include "host/host_api.h"

namespace headless {

// Key codes and modifier keys of the key-state array.
enum class Modifier { LeftShift, RightShift, LeftCtrl, RightCtrl };
HOST_API std::uint8_t ModifierKeyCode(Modifier m);  // 0x2A, 0x36, 0x1D, 0x9D
HOST_API const char* ModifierName(Modifier m);      // "lshift", "rshift", "lctrl", "rctrl"

class HOST_API Session {
 public:
  // Resets the host and drives vessels of the given module, which must
  // outlive the session.
  explicit Session(const ModuleLibrary& module);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // Calls ovcExit for every vessel still alive.
  ~Session();

  // ovcInit with the flight-model setting. Returns the instance, or null when
  // the module returned none; then no vessel of that name is kept. Names are
  // unique among live vessels: Init with the name of a live vessel calls
  // nothing, records nothing and returns null (callers check Has first).
  //
  // Every other operation that takes a name needs a live vessel of that name
  // (State: any vessel of the run) and throws std::out_of_range otherwise.
  VESSEL* Init(const std::string& name, int flight_model = 1);
  // ovcSetClassCaps with a fresh configuration-file handle (or the one given).
  void SetClassCaps(const std::string& name);
  void SetClassCaps(const std::string& name, ConfigFileHandle cfg);
  // Init followed by SetClassCaps; null when ovcInit returned null.
  VESSEL* Create(const std::string& name, int flight_model = 1);

  // ovcLoadStateEx with the lines of a block.
  void Load(const std::string& name, const std::string& file_name,
            const std::vector<ScenarioLine>& lines);
  void LoadText(const std::string& name, const std::vector<std::string>& lines);
  // ovcSaveState; returns the lines the vessel wrote.
  std::vector<ScenarioLine> Save(const std::string& name);
  // One block per live vessel, in creation order.
  std::vector<ScenarioBlock> SaveAll();

  // One frame of step seconds for every live vessel in creation order.
  void Frame(double step);
  void Frames(int count, double step) {
    for (int i = 0; i < count; ++i) Frame(step);
  }
  // ovcTimestep for one vessel only, with the current step and time.
  void Timestep(const std::string& name);

  // One buffered key event; returns what ovcConsumeBufferedKey returned.
  int Key(const std::string& name, std::uint32_t key, bool down,
          const std::vector<Modifier>& held = {});

  // ovcExit; the vessel is gone.
  void Exit(const std::string& name);

  bool Has(const std::string& name) const;
  VESSEL* Instance(const std::string& name) const;
  HostVessel& State(const std::string& name) const;  // the vessel must exist
  std::vector<std::string> Names() const;            // live vessels, creation order

  Host& host() const { return Host::instance(); }

 private:
  struct Entry {
    std::string name;
    VesselHandle handle = nullptr;
    VESSEL* instance = nullptr;
  };
  const Entry& Get(const std::string& name) const;
  void Callback(const Entry& e, const char* cb, std::vector<Value> args);
  void Return(const Entry& e, const char* cb, Value ret);

  const Callbacks& cb_;
  std::vector<Entry> vessels_;
};

}  // namespace headless
