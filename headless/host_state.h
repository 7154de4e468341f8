// The headless host: the host-side state of every vessel and the call log.
//
// This library implements every operation declared in host/. It stands in for
// the simulator: it keeps, per vessel, the state that the module's calls set
// and read, and it records each call (operation, vessel, arguments, result) in
// order so that tests and the host program can check what the module did.
//
// The host services take no context argument, so there is one Host per
// process (Host::instance()). Everything runs on one thread, as in the
// simulator.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "headless/violations.h"
#include "host/host_api.h"
#include "host/host_types.h"

// ---------------------------------------------------------------------------
// Host objects behind the opaque handles. Each records its number, counted
// from 1 in creation order (per vessel for thrusters, groups, tanks and
// animation components; per run for meshes, configuration files, scenario
// files and status records), which is how the trace names it.

struct HostPropellant {
  int number = 0;
  double max_mass = 0;
  double mass = 0;
  double efficiency = 0;
};

struct HostThruster {
  int number = 0;
  VECTOR3 pos{};
  VECTOR3 dir{};
  double max_thrust = 0;
  PropellantHandle tank = nullptr;
  double isp = 0;
  double isp_ref = 0;
  double p_ref = 0;
  double level = 0;  // last level set with SetThrusterLevel
};

struct HostThrusterGroup {
  int number = 0;
  std::vector<ThrusterHandle> members;
  int type = 0;
  double level = 0;  // what GetThrusterGroupLevel reports; set by the driver
};

struct HostMesh {
  int number = 0;
  std::string file_name;
};

struct HostConfigFile {
  int number = 0;
};

struct HostAnimationComponent {
  int number = 0;
  unsigned int anim = 0;
  double state0 = 0;
  double state1 = 0;
  const MGROUP_TRANSFORM* transform = nullptr;
  AnimationComponentHandle parent = nullptr;
};

// One line of a scenario block, with where it came from.
struct ScenarioLine {
  std::string text;
  int line_number = 0;
};

// A scenario being read (one vessel's block) or written (any number of lines).
struct HostScenarioFile {
  int number = 0;
  std::string file_name;            // for warnings
  std::vector<ScenarioLine> lines;  // reading: the block; writing: the lines written
  std::size_t next = 0;             // reading: index of the next line to hand out
  std::vector<char> buffer;         // reading: the line last handed out
  int current_line_number = 0;      // reading: file line of the line last handed out
};

struct HostStatus {
  int number = 0;
  HostVessel* vessel = nullptr;
  HostScenarioFile* scenario = nullptr;
};

struct ExhaustRecord {
  ThrusterHandle thruster = nullptr;
  double lscale = 0;
  double wscale = 0;
  VECTOR3 pos{};
  VECTOR3 dir{};
  TextureHandle texture = nullptr;
};

struct AnimationRecord {
  double initial_state = 0;
  double state = 0;  // last state set with SetAnimation (initially the initial state)
  std::vector<AnimationComponentHandle> components;
};

struct MeshRecord {
  GlobalMeshHandle mesh = nullptr;
  bool has_offset = false;
  VECTOR3 offset{};
  std::optional<std::uint16_t> visibility_mode;
};

// Class parameters, each as last set (empty until set).
struct ClassParameters {
  std::optional<double> size;
  std::optional<double> empty_mass;
  std::optional<std::array<double, 4>> cw;
  std::optional<double> wing_aspect;
  std::optional<double> wing_effectiveness;
  std::optional<VECTOR3> cross_sections;
  std::optional<VECTOR3> rot_drag;
  std::optional<double> max_wheelbrake_force;
  std::optional<VECTOR3> pmi;
  std::optional<double> trim_scale;
  std::optional<VECTOR3> camera_offset;
  std::optional<bool> transponder;
  std::optional<unsigned int> nav_radios;
};

// Ground-contact parameters in force.
struct ContactParameters {
  std::optional<std::array<VECTOR3, 3>> touchdown_points;
  std::optional<std::array<double, 2>> friction;      // longitudinal, lateral
  std::optional<std::array<VECTOR3, 3>> dock_params;  // position, direction, rotation
};

struct HostVessel {
  std::string name;
  int flight_model = 1;
  bool alive = true;  // false once the driver has destroyed the vessel
  // The flight-model setting the module's VESSEL base was constructed with
  // (empty until the module constructs an instance on this vessel).
  std::optional<int> base_flight_model;

  ClassParameters params;
  ContactParameters contact;
  std::deque<HostPropellant> tanks;
  std::deque<HostThruster> thrusters;
  std::deque<HostThrusterGroup> groups;
  std::deque<HostAnimationComponent> components;
  std::vector<ExhaustRecord> exhausts;
  std::vector<AnimationRecord> animations;  // indexed by id - animation id base
  std::vector<MeshRecord> meshes;           // indexed by mesh index

  bool ground_contact = false;  // what GroundContact reports
  int attitude_mode = 1;
  bool attitude_lock = false;  // while true SetAttitudeMode refuses every mode

  // Lookups for drivers and tests.
  HOST_API HostThrusterGroup* GroupOfType(int type);
  HOST_API const HostThrusterGroup* GroupOfType(int type) const;
  HOST_API AnimationRecord* Animation(unsigned int id);
};

namespace headless {

// A handle as the trace names it: a kind ("th", "thg", "ph", "ac", "mesh",
// "cfg", "scn", "st") and its number; number 0 with an empty kind is null.
struct HandleRef {
  std::string kind;
  int number = 0;
  bool operator==(const HandleRef&) const = default;
};

// A transform record as the host read it through its kind query.
struct TransformRef {
  int rec = 0;  // distinct records numbered by first appearance in the run
  int kind = 0;
  std::uint32_t mesh = 0;
  std::vector<std::uint32_t> groups;
  VECTOR3 ref{};
  VECTOR3 axis{};
  float angle = 0;
  VECTOR3 shift{};
  const MGROUP_TRANSFORM* address = nullptr;
};

struct Null {
  bool operator==(const Null&) const = default;
};

// One argument or result. Integers of any width are held as long long;
// a 32-bit float stays a float so that it is shown as one. A list of words
// (the modifier keys held during a key event) is a vector of strings.
using Value = std::variant<Null, bool, long long, double, float, std::string, VECTOR3, HandleRef,
                           std::vector<HandleRef>, TransformRef, std::vector<std::string>>;

// One entry of the call log.
struct Call {
  enum class Kind {
    Operation,       // a host call made by the module
    Callback,        // the host is about to call a module callback
    CallbackReturn,  // a module callback returned a result
  };
  Kind kind = Kind::Operation;
  std::string vessel;  // the vessel whose callback was running
  std::string name;    // operation or callback name
  std::vector<Value> args;
  std::optional<Value> ret;
  std::optional<std::string> line;  // oapiReadScenario_nextline: the line handed out
};

class HOST_API Host {
 public:
  static Host& instance();

  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Forgets every vessel, handle, record number, log entry and warning, and
  // sets the step back to 0. Drivers call it at the start of a run. Afterwards
  // the host is as new: simulation time 0, no active vessel, animation id base
  // 0 and logging on, so nothing one run set carries into the next.
  void Reset();

  // --- vessels -------------------------------------------------------------
  VesselHandle CreateVessel(const std::string& name, int flight_model);
  // Marks the vessel gone; its state stays readable until Reset.
  void DestroyVessel(VesselHandle v);
  HostVessel* Find(const std::string& name);

  // The vessel whose callback is running; global services are attributed to it.
  void SetActiveVessel(VesselHandle v) { active_ = v; }
  VesselHandle ActiveVessel() const { return active_; }

  // --- frames --------------------------------------------------------------
  void SetSimStep(double step) { sim_step_ = step; }
  double SimStep() const { return sim_step_; }
  void SetSimTime(double t) { sim_time_ = t; }
  double SimTime() const { return sim_time_; }

  // Animation ids are this base plus the index of the animation (default 0).
  void SetAnimationIdBase(unsigned int base) { animation_id_base_ = base; }
  unsigned int AnimationIdBase() const { return animation_id_base_; }

  // --- files and records ---------------------------------------------------
  ConfigFileHandle NewConfigFile();
  ScenarioFileHandle NewScenarioReader(std::string file_name, std::vector<ScenarioLine> lines);
  ScenarioFileHandle NewScenarioWriter();
  StatusHandle NewStatus(VesselHandle v, ScenarioFileHandle scn);
  GlobalMeshHandle LoadMesh(const std::string& file_name);  // one mesh per file name
  const std::deque<HostMesh>& Meshes() const { return meshes_; }

  // Reads a transform record through its kind query and numbers it.
  TransformRef ReadTransform(const MGROUP_TRANSFORM* t);

  // Warnings about scenario items the host could not take ("FILE:LINE: text").
  const std::vector<std::string>& Warnings() const { return warnings_; }
  void Warn(std::string text) { warnings_.push_back(std::move(text)); }

  // --- contract ------------------------------------------------------------
  // Breaches of the host's contract by the module (violations.h). Handle
  // misuse is always recorded; the other rules only while checking is on.
  void SetChecking(bool on) { checking_ = on; }
  bool Checking() const { return checking_; }
  ViolationLog& Violations() { return violations_; }
  const ViolationLog& Violations() const { return violations_; }

  // --- call log ------------------------------------------------------------
  // While logging is off nothing is recorded and recording costs one test.
  void SetLogging(bool on) { logging_ = on; }
  bool Logging() const { return logging_; }
  const std::vector<Call>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  void Record(Call call);

  // Handle names for the log.
  static HandleRef Ref(const HostThruster* h);
  static HandleRef Ref(const HostThrusterGroup* h);
  static HandleRef Ref(const HostPropellant* h);
  static HandleRef Ref(const HostAnimationComponent* h);
  static HandleRef Ref(const HostMesh* h);
  static HandleRef Ref(const HostConfigFile* h);
  static HandleRef Ref(const HostScenarioFile* h);
  static HandleRef Ref(const HostStatus* h);
  static HandleRef Ref(const HostTexture* h);

 private:
  Host() = default;

  std::deque<HostVessel> vessels_;
  std::deque<HostMesh> meshes_;
  std::deque<HostConfigFile> configs_;
  std::deque<HostScenarioFile> scenarios_;
  std::deque<HostStatus> statuses_;
  std::map<const MGROUP_TRANSFORM*, int> record_numbers_;
  std::vector<std::string> warnings_;
  std::vector<Call> log_;
  VesselHandle active_ = nullptr;
  double sim_step_ = 0;
  double sim_time_ = 0;
  unsigned int animation_id_base_ = 0;
  bool logging_ = true;
  bool checking_ = false;
  ViolationLog violations_;
};

}  // namespace headless
