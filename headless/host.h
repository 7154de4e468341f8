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
// The host services take no context argument, so there is one Host per
// process (Host::instance()). Everything runs on one thread, as in the
// simulator.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "headless/call_log.h"
#include "headless/callback_watch.h"
#include "headless/handle_layout.h"
#include "headless/lent_memory.h"
#include "headless/scenario_line.h"
#include "headless/vessel_record.h"
#include "headless/violations.h"
#include "host/host_api.h"
#include "host/host_types.h"

namespace headless {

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
  int lent_slot = -1;               // reading, checked: the lent line last handed out
  int current_line_number = 0;      // reading: file line of the line last handed out
  bool writer = false;              // made for a save (else for a load)
  bool released = false;            // its callback is over: the handle is no longer valid
};

struct StatusRecord {
  VesselHandle vessel = nullptr;
  ScenarioFileHandle scenario = nullptr;
};

class TraceWriter;
class CallbackChecks;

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
    const std::uint64_t slot = (bits >> handles::kSlotShift) & handles::kField20;
    if (slot >= table_.size()) return nullptr;
    HostVessel* hv = table_[slot];
    return bits != 0 && hv->live_handle == bits ? hv : nullptr;
  }
  const HostVessel* Resolve(VesselHandle v) const { return const_cast<Host*>(this)->Resolve(v); }
  // The vessel's class is defined (its ovcSetClassCaps returned): the
  // host sizes the next vessels' per-frame state by this one and compares
  // their definitions with its lists, since vessels of a module are most
  // often of one class.
  void ClassDefined(HostVessel& v);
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
  // What runs now, for a watchdog on another thread.
  CallbackWatch& Watch() { return watch_; }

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
  // Checked mode: the next line of a reader, lent (lent_memory.h) rather
  // than copied into the record.
  char* LendLine(ScenarioRecord& s, const std::string& text);
  // Checked mode: a line handed out that is no longer valid (the reader
  // asked for the next, or the load is over) is overwritten with a marker
  // text and kept, so that a module reading it sees the marker rather than
  // a later line.
  void RetireLine(ScenarioRecord& s);
  // The original text of the retired line `line` points into, or nullptr.
  const std::string* StaleLine(const char* line) const;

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
  // Checked mode, around every callback (callback_checks.h): the state of the
  // process is taken before, and after it the memory the callback was lent
  // and that state are compared; a breach is recorded under the callback.
  void BeforeCallback();
  void AfterCallback();
  // Whether the wide process state (Linux: threads, descriptors, signal
  // dispositions) is compared after every callback too (off: only around a
  // command, BeginCommand and EndCommand; Reset turns it off).
  void SetWideChecksPerCallback(bool on);
  // Around one command of a flight script under --check: the wide state
  // taken before and compared after, a change recorded under the command.
  void BeginCommand();
  void EndCommand(const char* command);
  // Which side of what the host lends (the key-state array, a scenario line)
  // the inaccessible page lies on (Reset: after).
  void SetLentSide(LentSide side);
  LentSide LentPageSide() const;
  // Checked mode: the key-state array of a key event, in lent memory, all
  // keys released; KeyStateHandedOver once the held keys are set in it.
  unsigned char* LendKeyState();
  void KeyStateHandedOver();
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
  // The trace's writer when the trace is the only consumer: a call is then
  // written straight from its arguments into the trace, with no log entry
  // built (null otherwise).
  TraceWriter* TraceOnly() const { return trace_only_; }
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
  ~Host();
  void UpdateWanted();

  // Vessel slots in chunks, so that their addresses stay put and neighbours
  // in creation order are neighbours in memory: each chunk the slots and
  // their cold records side by side, in the record arena (record_arena.h). A
  // slot's cold record is its own for the host's life, emptied when its
  // vessel exits and taken again by the slot's next vessel.
  static constexpr std::size_t kSlotChunk = 1024;
  struct SlotChunk {
    HostVessel* vessels = nullptr;
    VesselCold* colds = nullptr;
  };
  std::vector<SlotChunk> slot_chunks_;
  std::size_t slot_count_ = 0;
  // Destroys every slot and cold record; FreeSlots frees the arenas too.
  void DestroySlots();
  void FreeSlots();
  std::vector<HostVessel*> table_;  // slot -> its vessel, for resolving handles
  std::vector<std::uint32_t> free_slots_;
  std::size_t live_ = 0;
  // Names of exited vessels, kept only while logging is on, so that a kept
  // log entry can still name its vessel.
  std::unordered_map<std::uint64_t, std::string> exited_names_;
  std::deque<HostMeshRecord> meshes_;
  std::unordered_map<std::string, std::uint32_t> mesh_index_;
  std::uint32_t configs_ = 0;
  // Sizes of the per-frame state of the last vessel whose class was defined.
  struct Sizes {
    std::size_t hot = 0, tanks = 0, thrusters = 0, groups = 0, animations = 0;
  } sizes_;
  // The lists of the class defined last, which the next vessels start on
  // (class_lists.h).
  std::shared_ptr<ClassLists> class_lists_;
  std::deque<ScenarioRecord> scenarios_;
  std::deque<StatusRecord> statuses_;
  // The checked mode's lent memory and process snapshots, made on first use
  // and kept for the process's life (their pages and the fault handler).
  CallbackChecks& Checks();
  std::unique_ptr<CallbackChecks> checks_;
  std::map<const MGROUP_TRANSFORM*, int> record_numbers_;
  std::vector<std::string> warnings_;
  std::vector<Call> log_;
  std::vector<Call> recent_;
  TraceWriter* trace_ = nullptr;
  TraceWriter* trace_only_ = nullptr;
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
  CallbackWatch watch_;
};

}  // namespace headless
