// The headless host: the host-side state of every vessel and the call log.
//
// This library implements every operation declared in host/. It stands in for
// the simulator: it keeps, per vessel, the state that the module's calls set
// and read, and, when asked, it records each call (operation, vessel,
// arguments, result) in order so that tests and the host program can check
// what the module did.
//
// Handles are values, not pointers: each encodes its kind, an index and the
// generation of its owner (handles.h), and the host resolves it through its
// tables before it acts on it, so that a handle of another vessel, of an
// exited vessel, or one the host never issued is recognised and refused
// (recorded in Violations()) rather than followed.
//
// A vessel's state is split by how often it is touched. What one frame reads
// and writes (tank masses, thruster and group levels, animation states) lies
// in one contiguous block of doubles per vessel; the rest (class parameters,
// positions, directions, flares, records) lies in separate cold records.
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
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "headless/violations.h"
#include "host/host_api.h"
#include "host/host_types.h"

// ---------------------------------------------------------------------------
// Cold records of a vessel's objects, in creation order. The object's number,
// as the trace names it, is its index plus 1.

struct TankInfo {
  double max_mass = 0;
  double efficiency = 0;
};

struct ThrusterInfo {
  VECTOR3 pos{};
  VECTOR3 dir{};
  double max_thrust = 0;
  PropellantHandle tank = nullptr;
  double isp = 0;
  double isp_ref = 0;
  double p_ref = 0;
};

struct GroupInfo {
  std::uint32_t first = 0;  // its members: VesselCold::group_members[first, first + count)
  std::uint32_t count = 0;
  int type = 0;
};

// Checked mode: the bytes of a component's transform record and of its group
// list as handed over, compared with the record at every SetAnimation.
struct RecordCopy {
  std::vector<unsigned char> bytes;
  std::size_t record_bytes = 0;           // of bytes, the record's own; the rest its groups
  const std::uint32_t* groups = nullptr;  // the group list as handed over
  std::uint32_t group_count = 0;
};

struct ComponentInfo {
  unsigned int anim = 0;
  double state0 = 0;
  double state1 = 0;
  const MGROUP_TRANSFORM* transform = nullptr;
  AnimationComponentHandle parent = nullptr;
  std::unique_ptr<RecordCopy> record;  // checked mode only
};

// An animation's components are the components whose `anim` is its id.
struct AnimationInfo {
  double initial_state = 0;
};

struct ExhaustRecord {
  ThrusterHandle thruster = nullptr;
  double lscale = 0;
  double wscale = 0;
  VECTOR3 pos{};
  VECTOR3 dir{};
  TextureHandle texture = nullptr;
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

// Everything about a vessel that frames do not touch.
struct VesselCold {
  std::string name;
  int flight_model = 1;
  // The flight-model setting the module's VESSEL base was constructed with
  // (empty until the module constructs an instance on this vessel).
  std::optional<int> base_flight_model;
  ClassParameters params;
  ContactParameters contact;
  std::vector<TankInfo> tanks;
  std::vector<ThrusterInfo> thrusters;
  std::vector<GroupInfo> groups;
  std::vector<ThrusterHandle> group_members;  // of all groups, in order
  std::vector<AnimationInfo> animations;      // indexed by id - animation id base
  std::vector<ComponentInfo> components;
  std::vector<ExhaustRecord> exhausts;
  std::vector<MeshRecord> meshes;  // indexed by mesh index

  // As new, keeping the room of the lists, for the next vessel.
  void Clear();
};

// One slot of the host's vessel table. A slot is reused after its vessel
// exits, with a new generation, so that the exited vessel's handles no
// longer resolve.
struct HostVessel {
  // --- the frame's state ---------------------------------------------------
  // Handle prefix of this vessel's objects (tag, slot, generation).
  std::uint64_t handle_base = 0;
  // The vessel's own handle while it lives, else 0.
  std::uint64_t live_handle = 0;
  // The handles of the first tank, thruster and group: an object's index is
  // its handle minus these.
  std::uint64_t first_tank = 0;
  std::uint64_t first_thruster = 0;
  std::uint64_t first_group = 0;
  // Sections of `hot`, in this order: tank masses, group levels, animation
  // states, animation stamps, thruster levels. An animation's stamp is the
  // frame number (Host::FrameNumber) of its last SetAnimation during a frame,
  // 0 if none; frame numbers are integers well below 2^53, held exactly.
  double* tank_mass = nullptr;
  double* group_level = nullptr;
  double* anim_state = nullptr;
  double* anim_stamp = nullptr;
  double* thruster_level = nullptr;
  std::uint32_t tank_count = 0;
  std::uint32_t group_count = 0;
  std::uint32_t anim_count = 0;
  std::uint32_t thruster_count = 0;
  bool ground_contact = false;  // what GroundContact reports
  bool attitude_lock = false;   // while true SetAttitudeMode refuses every mode
  int attitude_mode = 1;
  // The block of doubles: while the class is being defined a vector whose
  // sections each have room for more objects (the capacities below), so that
  // adding an object moves nothing unless its section is full; once the class
  // is defined (Host::ClassDefined) a block of the host's arena holding the
  // sections back to back, where the vessels' blocks lie one after the other
  // in creation order, each on a cache line of its own.
  std::vector<double> hot;
  double* settled = nullptr;
  std::uint32_t hot_size = 0;  // doubles in use: the sections' counts, stamps included
  // Room of each section of `hot` (the stamps share the states' room); in a
  // settled block the counts themselves.
  std::uint32_t tank_room = 0;
  std::uint32_t group_room = 0;
  std::uint32_t anim_room = 0;
  std::uint32_t thruster_room = 0;

  // --- everything else -------------------------------------------------------
  std::unique_ptr<VesselCold> cold;

  // --- for drivers and tests -------------------------------------------------
  VesselHandle handle() const {
    // A value in the shape of a pointer, never followed.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<VesselHandle>(handle_base | kVesselBits);
  }
  const std::string& name() const { return cold->name; }
  std::size_t TankCount() const { return tank_count; }
  std::size_t ThrusterCount() const { return thruster_count; }
  std::size_t GroupCount() const { return group_count; }
  std::size_t AnimationCount() const { return anim_count; }
  // Bounds-checked access (std::out_of_range past the end).
  HOST_API double& TankMass(std::size_t index);
  HOST_API double TankMass(std::size_t index) const;
  HOST_API double& ThrusterLevel(std::size_t index);
  HOST_API double ThrusterLevel(std::size_t index) const;
  HOST_API double& GroupLevel(std::size_t index);
  HOST_API double GroupLevel(std::size_t index) const;
  HOST_API double& AnimationState(std::size_t index);
  HOST_API double AnimationState(std::size_t index) const;
  // The frame number of the animation's last SetAnimation in a frame, 0 if none.
  HOST_API std::uint64_t AnimationStamp(std::size_t index) const;
  // The whole block of doubles, as values.
  HOST_API std::vector<double> HotValues() const;
  // The level of the first group of the type, or null when there is none.
  HOST_API double* GroupLevelOfType(int type);
  HOST_API const double* GroupLevelOfType(int type) const;
  // The handle of a tank, thruster or group by index, as the host issued it.
  HOST_API PropellantHandle TankHandle(std::size_t index) const;
  HOST_API ThrusterHandle ThrusterHandleAt(std::size_t index) const;
  HOST_API ThrusterGroupHandle GroupHandle(std::size_t index) const;
  // The index of one of this vessel's tanks, thrusters, groups or animation
  // components by its handle; -1 for any other value.
  HOST_API long long IndexOf(const void* handle) const;

  // Appends to a section of `hot`; returns the new object's index.
  std::uint32_t AddTank(double mass);
  std::uint32_t AddGroup();
  std::uint32_t AddAnimation(double state);
  std::uint32_t AddThruster();

  // Points the section pointers into the block after it changed.
  void Point();
  // Lays `hot` out afresh with the given room per section, keeping every
  // value; the vessel must not be settled.
  void Layout(std::uint32_t tanks, std::uint32_t groups, std::uint32_t anims,
              std::uint32_t thrusters);
  // Moves a settled block back into `hot`, so that it can grow.
  void Unsettle();
  // Moves the block into `block` (at least hot_size doubles), sections back
  // to back.
  void Settle(double* block);

  static constexpr std::uint64_t kVesselBits = (std::uint64_t{1} << 56) | 1;

 private:
  // Makes room for one more object in a section and counts it; returns its index.
  std::uint32_t Grow(std::uint32_t* count, std::uint32_t* room, std::uint32_t doubles);
};

// One line of a scenario block, with where it came from.
struct ScenarioLine {
  std::string text;
  int line_number = 0;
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
  // The vessel whose callback was running, by its handle's value (0 for
  // none); Host::VesselName gives its name.
  std::uint64_t vessel = 0;
  // Operation or callback name: always a name of static storage (the
  // operations' and callbacks' own names), so it is kept as a view.
  std::string_view name;
  std::vector<Value> args;
  std::optional<Value> ret;
  std::optional<std::string> line;  // oapiReadScenario_nextline: the line handed out
};

// A call as its maker holds it, before anything is copied: what the trace
// writes from directly, and what a Call is built from when one is kept.
struct CallView {
  Call::Kind kind = Call::Kind::Operation;
  std::uint64_t vessel = 0;
  std::string_view name;
  const Value* args = nullptr;
  std::size_t arg_count = 0;
  const Value* ret = nullptr;         // null: none
  const std::string* line = nullptr;  // null: none

  // The view of a log entry.
  static CallView Of(const Call& call) {
    CallView view;
    view.kind = call.kind;
    view.vessel = call.vessel;
    view.name = call.name;
    view.args = call.args.data();
    view.arg_count = call.args.size();
    view.ret = call.ret ? &*call.ret : nullptr;
    view.line = call.line ? &*call.line : nullptr;
    return view;
  }
};

// Host objects that belong to no vessel.
struct HostMeshRecord {
  std::string file_name;
};

// A scenario being read (one vessel's block) or written (any number of lines).
struct ScenarioRecord {
  std::string file_name;            // for warnings
  std::vector<ScenarioLine> lines;  // reading: the block; writing: the lines written
  std::size_t next = 0;             // reading: index of the next line to hand out
  std::vector<char> buffer;         // reading: the line last handed out
  int current_line_number = 0;      // reading: file line of the line last handed out
};

struct StatusRecord {
  VesselHandle vessel = nullptr;
  ScenarioFileHandle scenario = nullptr;
};

class TraceWriter;

class HOST_API Host {
 public:
  static Host& instance();

  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Forgets every vessel, handle, record number, log entry and warning, and
  // sets the step back to 0. Drivers call it at the start of a run. Afterwards
  // the host is as new: simulation time 0, no active vessel, animation id base
  // 0, logging, recording, tracing and checking off, so nothing one run set
  // carries into the next. Handles of the previous run no longer resolve.
  void Reset();

  // --- vessels -------------------------------------------------------------
  // A new vessel in a free slot; null when the table is full.
  VesselHandle CreateVessel(const std::string& name, int flight_model);
  // The vessel is gone: its state is freed and its slot reused later under a
  // new generation, so that its handles stop resolving.
  void DestroyVessel(VesselHandle v);
  // The live vessel of a handle; null for any other value.
  // Inline: every operation's full path resolves its vessel.
  HostVessel* Resolve(VesselHandle v) {
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(v));
    const std::uint64_t slot = (bits >> kHandleSlotShift) & kHandleSlotMask;
    if (slot >= table_.size()) return nullptr;
    HostVessel* hv = table_[slot];
    return bits != 0 && hv->live_handle == bits ? hv : nullptr;
  }
  const HostVessel* Resolve(VesselHandle v) const { return const_cast<Host*>(this)->Resolve(v); }
  // Where a handle holds its vessel's slot (handles.h lays handles out).
  static constexpr int kHandleSlotShift = 36;
  static constexpr std::uint64_t kHandleSlotMask = (std::uint64_t{1} << 20) - 1;
  // The vessel's class is defined (its ovcSetClassCaps returned): the
  // host sizes the next vessels' records by this one, since vessels of a
  // module are most often of one class.
  void ClassDefined(HostVessel& v);
  // Blocks of the arena of per-frame state (HostVessel::hot).
  double* TakeHot(std::size_t doubles);
  void GiveBackHot(double* block, std::size_t doubles);
  // A vector for a growing block (HostVessel::hot), empty, with the room of
  // the one given back last, so that laying out a new vessel's block asks
  // the allocator for nothing.
  std::vector<double> TakeScratch() {
    std::vector<double> v;
    v.swap(scratch_);
    return v;
  }
  void GiveBackScratch(std::vector<double>&& v) {
    if (v.capacity() <= scratch_.capacity()) return;
    v.clear();
    scratch_.swap(v);
  }
  // Whose a vessel handle (or the vessel prefix of any handle) was: a live
  // vessel's, an exited vessel's, or none this host issued.
  enum class Owner { Live, Exited, Unknown };
  Owner OwnerOf(std::uint64_t handle) const;
  // The name of a log entry's vessel ("" for none or unknown).
  const std::string& VesselName(std::uint64_t vessel) const;
  std::size_t LiveVessels() const { return live_; }
  // Slots of the vessel table, live or free.
  std::size_t Slots() const { return slot_count_; }

  // The vessel whose callback is running; global services are attributed to
  // it. The callback's name goes with violations.
  void SetActiveVessel(VesselHandle v);
  // The same for a vessel already resolved (a live one of this host).
  void SetActiveVessel(HostVessel& v);
  VesselHandle ActiveVessel() const { return active_; }
  void SetCallback(const char* name) { callback_ = name; }
  const char* Callback() const { return callback_; }

  // --- frames --------------------------------------------------------------
  void SetSimStep(double step);
  double SimStep() const;
  void SetSimTime(double t) { sim_time_ = t; }
  double SimTime() const { return sim_time_; }
  // Frames begun in this run, counted from 1. While a frame runs, animation
  // stamps take its number (FrameRunning); outside frames they take 0.
  void BeginFrame();
  void EndFrame();
  std::uint64_t FrameNumber() const { return frames_; }

  // Animation ids are this base plus the index of the animation (default 0).
  void SetAnimationIdBase(unsigned int base);
  unsigned int AnimationIdBase() const;

  // --- files and records ---------------------------------------------------
  ConfigFileHandle NewConfigFile();
  ScenarioFileHandle NewScenarioReader(std::string file_name, std::vector<ScenarioLine> lines);
  ScenarioFileHandle NewScenarioWriter();
  StatusHandle NewStatus(VesselHandle v, ScenarioFileHandle scn);
  GlobalMeshHandle LoadMesh(const std::string& file_name);  // one mesh per file name
  ScenarioRecord* Scenario(ScenarioFileHandle scn);
  StatusRecord* Status(StatusHandle st);
  const HostMeshRecord* Mesh(GlobalMeshHandle mesh) const;
  std::size_t MeshCount() const { return meshes_.size(); }
  // The scenario a module read a line of last, for the record of a crash
  // while it reads (null before any, and after the load's end).
  void SetReading(ScenarioFileHandle scn) { reading_ = scn; }
  ScenarioFileHandle Reading() const { return reading_; }
  // Frees the lines of a scenario once its callback is over; its handle
  // still resolves (to an empty scenario) so that its number stays taken.
  void ReleaseScenario(ScenarioFileHandle scn);

  // Reads a transform record through its kind query and numbers it.
  TransformRef ReadTransform(const MGROUP_TRANSFORM* t);
  // The bytes of a record of its kind, base included, by the documented layout.
  static std::size_t TransformBytes(const MGROUP_TRANSFORM* t);

  // Warnings about scenario items the host could not take ("FILE:LINE: text").
  const std::vector<std::string>& Warnings() const { return warnings_; }
  void Warn(std::string text) { warnings_.push_back(std::move(text)); }

  // --- contract ------------------------------------------------------------
  // Breaches of the host's contract by the module (violations.h). Handle
  // misuse is always recorded; the other rules only while checking is on.
  void SetChecking(bool on);
  // The module started a thread inside a callback: from now on to the end of
  // the run every call takes its full path, where a call from a thread other
  // than the host's is stopped.
  void ThreadStarted();
  bool Checking() const { return checking_; }
  ViolationLog& Violations() { return violations_; }
  const ViolationLog& Violations() const { return violations_; }
  // Records a violation by the vessel of the handle given (a vessel handle's
  // value), or by the running callback's vessel when that is 0.
  void Violate(const char* rule, const char* operation, std::string argument, std::string message,
               Severity severity = Severity::Error, std::uint64_t vessel = 0);

  // --- call log ------------------------------------------------------------
  // Three consumers of calls, each off until asked for. With all three off
  // an operation builds nothing.
  //   logging:   every call kept in Log() until ClearLog;
  //   recording: the calls of the running callback only, in Recent(),
  //              emptied when a callback begins (BeginRecent);
  //   tracing:   each call written to the writer as it is made.
  void SetLogging(bool on);
  bool Logging() const { return logging_; }
  const std::vector<Call>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  void SetRecording(bool on);
  bool Recording() const { return recording_; }
  const std::vector<Call>& Recent() const { return recent_; }
  void BeginRecent() { recent_.clear(); }
  void SetTrace(TraceWriter* writer);
  TraceWriter* Trace() const { return trace_; }
  // True when any of the three wants calls.
  bool Wanted() const { return logging_ || recording_ || trace_ != nullptr; }
  void Record(const CallView& call);
  void Record(const Call& call);
  // Host calls the module made in this run while counting was on: every
  // operation and service, whether or not anything wants calls. A counter,
  // off until asked for; while on, every call takes its full path (which
  // counts it), so the fast paths carry no counting at all.
  void SetCounting(bool on);
  bool Counting() const { return counting_; }
  void CountCall() { calls_ += counting_ ? 1 : 0; }
  std::uint64_t HostCalls() const { return calls_; }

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
  Host();
  void UpdateWanted();

  // Vessel slots in chunks of fixed size, so that their addresses stay put
  // and neighbours in creation order are neighbours in memory.
  static constexpr std::size_t kSlotChunk = 1024;
  std::vector<std::unique_ptr<HostVessel[]>> slot_chunks_;
  std::size_t slot_count_ = 0;
  std::vector<HostVessel*> table_;  // slot -> its vessel, for resolving handles
  std::vector<std::uint32_t> free_slots_;
  std::size_t live_ = 0;
  // Names of exited vessels, kept only while logging is on, so that a kept
  // log entry can still name its vessel.
  std::unordered_map<std::uint64_t, std::string> exited_names_;
  std::deque<HostMeshRecord> meshes_;
  std::unordered_map<std::string, std::uint32_t> mesh_index_;
  std::uint32_t configs_ = 0;
  // The arena of settled blocks: chunks taken in order, and blocks given
  // back, by size, for the next vessel of that size.
  std::vector<std::unique_ptr<double[]>> hot_chunks_;
  double* hot_next_ = nullptr;
  std::size_t hot_left_ = 0;
  std::unordered_map<std::size_t, std::vector<double*>> hot_free_;
  std::vector<double> scratch_;
  // Cold records of exited vessels, emptied, for the next vessels: a few, so
  // that a run that creates and exits vessels in turn reuses their lists'
  // blocks, and a run that exits many still frees the rest.
  static constexpr std::size_t kSpareCold = 64;
  std::vector<std::unique_ptr<VesselCold>> spare_cold_;
  // Sizes of the last vessel whose class was defined.
  struct Sizes {
    std::size_t hot = 0, tanks = 0, thrusters = 0, groups = 0, group_members = 0, animations = 0,
                components = 0, exhausts = 0, meshes = 0;
  } sizes_;
  std::deque<ScenarioRecord> scenarios_;
  std::deque<StatusRecord> statuses_;
  std::map<const MGROUP_TRANSFORM*, int> record_numbers_;
  std::vector<std::string> warnings_;
  std::vector<Call> log_;
  std::vector<Call> recent_;
  TraceWriter* trace_ = nullptr;
  VesselHandle active_ = nullptr;
  const char* callback_ = nullptr;
  double sim_time_ = 0;
  std::uint64_t frames_ = 0;
  bool threads_ = false;                  // a thread was started inside a callback
  ScenarioFileHandle reading_ = nullptr;  // the scenario last read from
  std::uint32_t run_ = 0;                 // generation of the run, advanced by Reset
  bool logging_ = false;
  bool recording_ = false;
  bool checking_ = false;
  bool counting_ = false;
  std::uint64_t calls_ = 0;
  ViolationLog violations_;
};

}  // namespace headless
