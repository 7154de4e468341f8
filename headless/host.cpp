// The host singleton: the vessel table, host objects behind the handles,
// transform records and the consumers of calls.

#include "headless/host.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "headless/callback_checks.h"
#include "headless/handles.h"
#include "headless/hot_arena.h"
#include "headless/record_arena.h"
#include "headless/trace_json.h"
#include "host/transform_records.h"

namespace headless::handles {
// Starts with active_handle at kNoHandle, so operations take the full path until SetActiveVessel
// publishes a vessel here.
FastState g_fast;
#if !defined(_WIN32)
// False on a new thread; the Host constructor and Reset turn it on for the thread that runs them.
thread_local constinit bool g_host_thread = false;
#endif
Host* g_host = nullptr;
// Constructing the static in instance() runs the Host constructor, which sets g_host, so the calls
// after this one find the host with the load alone.
Host& FirstHost() { return Host::instance(); }
}  // namespace headless::handles

namespace {

using headless::handles::g_fast;
namespace hd = headless::handles;

// The two transform kinds as host/transform_records.h declares them: the
// module's own record types are not visible here, so the host learns a
// record's kind through its virtual kind query and reads the fields at the
// offsets that the declared records give.
using RotationLayout = host_records::Rotation;
using TranslationLayout = host_records::Translation;

// Byte offset of a member of a declared record from the start of its
// MGROUP_TRANSFORM base, measured on an object of the record itself.
template <typename Layout, typename Member>
std::ptrdiff_t OffsetFromBase(const Layout& probe, const Member& member) {
  // The cast to the base comes first because a base need not lie at the start of the record. The
  // offset can then be added directly to the MGROUP_TRANSFORM pointer that a module passes.
  const auto* base = reinterpret_cast<const char*>(static_cast<const MGROUP_TRANSFORM*>(&probe));
  return reinterpret_cast<const char*>(&member) - base;
}

// Copies a field out of a record by its offset. The record's dynamic type is
// the module's, not the declared one, so it is read as bytes rather than
// through a pointer to the declared type.
template <typename T>
T ReadAt(const MGROUP_TRANSFORM* t, std::ptrdiff_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const char*>(t) + offset, sizeof value);
  return value;
}

// Generations of vessel slots, never reused within the process.
std::uint64_t g_next_generation = 1;

}  // namespace

namespace headless {

// class_lists_ is filled from the start, so that the first CreateVessel has lists to hand to its
// vessel even though no class has been defined yet.
Host::Host() : class_lists_(std::make_shared<ClassLists>()) {
  handles::g_host = this;
#if !defined(_WIN32)
  handles::g_host_thread = true;
#endif
}

// The records go with the host; the arenas' memory with the process.
Host::~Host() { DestroySlots(); }

// Runs the destructors but leaves the memory with the arena. The chunk list is emptied, so a
// second call destroys nothing. Pointers in table_ dangle afterwards, so a caller that goes on
// using the host has to clear table_ too.
void Host::DestroySlots() {
  for (const SlotChunk& c : slot_chunks_) {
    std::destroy_n(c.vessels, kSlotChunk);
    std::destroy_n(c.colds, kSlotChunk);
  }
  slot_chunks_.clear();
}

// The order matters: the slot objects live in RecordArena's memory, so they are destroyed before
// the arenas are cleared.
void Host::FreeSlots() {
  DestroySlots();
  HotArena::Instance().Clear();
  RecordArena::Instance().Clear();
}

Host& Host::instance() {
  static Host host;
  return host;
}

// Returns the host to its initial state for a new run, on the calling thread. Vessel generations
// are not restarted, so a vessel handle kept from an earlier run does not match a new vessel in
// the same slot.
void Host::Reset() {
  // The table points into the slot chunks, so it is emptied before they go.
  table_.clear();
  FreeSlots();
  slot_count_ = 0;
  free_slots_.clear();
  live_ = 0;
  exited_names_.clear();
  meshes_.clear();
  mesh_index_.clear();
  configs_ = 0;
  sizes_ = Sizes{};
  class_lists_ = std::make_shared<ClassLists>();
  scenarios_.clear();
  statuses_.clear();
  // The checks object is kept and put back to its defaults, if one was made. Side After is also
  // what LentPageSide answers when there is none.
  if (checks_ != nullptr) {
    checks_->lent().Forget();
    checks_->lent().SetSide(LentSide::After);
    checks_->SetWidePerCallback(false);
    checks_->Forget();
  }
  record_numbers_.clear();
  warnings_.clear();
  log_.clear();
  recent_.clear();
  trace_ = nullptr;
  callback_ = nullptr;
  sim_time_ = 0;
  frames_ = 0;
  watch_.frame.store(0, std::memory_order_relaxed);
  // Handles of meshes, scenarios, statuses and configuration files carry the run number. A mesh
  // handle made in run 3 fails RunIndex's comparison once the run is 4, even if a mesh with the
  // same index exists again.
  ++run_;
  logging_ = false;
  recording_ = false;
  checking_ = false;
  violations_.Clear();
  active_ = nullptr;
  // Also sets the simulation step, the frame stamp and the animation id base back to 0, since they
  // are stored nowhere else.
  g_fast = hd::FastState{};
#if !defined(_WIN32)
  hd::g_host_thread = true;
#endif
  threads_ = false;
  reading_ = nullptr;
  counting_ = false;
  calls_ = 0;
  // Comes after all the flags are cleared, because trace_only_ and the fast-path state are worked
  // out from them.
  UpdateWanted();
}

// --- vessels -------------------------------------------------------------------

VesselHandle Host::CreateVessel(const std::string& name, int flight_model) {
  // The slot freed last is taken first, and a new one is opened only when none is free. With none
  // free and kMaxSlots in use, the result is null and nothing has changed.
  std::uint32_t slot = 0;
  if (!free_slots_.empty()) {
    slot = free_slots_.back();
    free_slots_.pop_back();
  } else {
    if (slot_count_ >= hd::kMaxSlots) return nullptr;
    // A multiple of kSlotChunk means that every earlier chunk is full. Slots come in chunks so
    // that a vessel's address stays the same as the table grows. The arena gives raw memory, so
    // all the chunk's objects are constructed at once, and DestroySlots can destroy whole chunks.
    if (slot_count_ % kSlotChunk == 0) {
      RecordArena& arena = RecordArena::Instance();
      SlotChunk c;
      c.vessels = static_cast<HostVessel*>(arena.Take(kSlotChunk * sizeof(HostVessel)));
      c.colds = static_cast<VesselCold*>(arena.Take(kSlotChunk * sizeof(VesselCold)));
      std::uninitialized_value_construct_n(c.vessels, kSlotChunk);
      std::uninitialized_value_construct_n(c.colds, kSlotChunk);
      slot_chunks_.push_back(c);
    }
    slot = static_cast<std::uint32_t>(slot_count_++);
    table_.push_back(&slot_chunks_.back().vessels[slot % kSlotChunk]);
  }
  HostVessel& v = *table_[slot];
  // Clears what the slot's last vessel left, the cold pointer included, which is why that is set
  // again from the slot number.
  v = HostVessel{};
  v.cold = &slot_chunks_[slot / kSlotChunk].colds[slot % kSlotChunk];
  // A fresh generation makes handles to the slot's former vessel differ from this one's. If slot 2
  // held generation 5 and is taken again with 9, OwnerOf finds 5 < 9 and reports the old handle as
  // Exited.
  v.handle_base = hd::OwnedBase(slot, g_next_generation++);
  v.live_handle = hd::Bits(v.handle());
  // The first handle of each kind is worked out once here and kept in the vessel.
  v.first_tank = hd::FirstOwned(v.handle_base, hd::kPropellant);
  v.first_thruster = hd::FirstOwned(v.handle_base, hd::kThruster);
  v.first_group = hd::FirstOwned(v.handle_base, hd::kGroup);
  VesselCold& cold = *v.cold;
  // The vessel's objects are compared with those of the class defined last
  // as they come, and share its lists while they agree.
  cold.lists.Start(class_lists_);
  cold.name = name;
  cold.flight_model = flight_model;
  // The per-frame block is laid out with the room the last class took.
  v.Layout(static_cast<std::uint32_t>(sizes_.tanks), static_cast<std::uint32_t>(sizes_.groups),
           static_cast<std::uint32_t>(sizes_.animations),
           static_cast<std::uint32_t>(sizes_.thrusters));
  ++live_;
  return v.handle();
}

// A handle that does not resolve is ignored, so destroying a vessel twice frees its slot once.
void Host::DestroyVessel(VesselHandle h) {
  HostVessel* v = Resolve(h);
  if (v == nullptr) return;
  // Done before the record is wiped, so that g_fast.active is not left pointing at an empty slot.
  if (active_ == h) SetActiveVessel(nullptr);
  // The name must be saved before cold->Clear(). It is kept only while logging, so that VesselName
  // can still name the vessel by its old handle.
  if (logging_) exited_names_[hd::Bits(h)] = v->cold->name;
  const std::uint64_t base = v->handle_base;
  // Only a settled block was taken from the HotArena, by ClassDefined. hot_size must still be the
  // size it was taken with, so this comes before the wipe.
  if (v->settled != nullptr) HotArena::Instance().GiveBack(v->settled, v->hot_size);
  VesselCold* cold = v->cold;
  cold->Clear();
  *v = HostVessel{};
  // The cold record belongs to the slot rather than to the vessel, so its pointer outlives the
  // wipe.
  v->cold = cold;
  // The prefix is kept, so that the slot's handles are known as exited;
  // live_handle stays 0.
  v->handle_base = base;
  // Until CreateVessel takes the slot again, table_ still reaches it and OwnerOf answers Exited
  // from the kept prefix.
  free_slots_.push_back(static_cast<std::uint32_t>(hd::SlotOf(base)));
  --live_;
}

void Host::ClassDefined(HostVessel& v) {
  // Moves the per-frame block from its provisional room to one of its final size. A vessel already
  // settled keeps its block, so a repeated call only refreshes what is remembered below.
  if (v.settled == nullptr && v.hot_size != 0) {
    v.Settle(HotArena::Instance().Take(v.hot_size));
  } else if (v.settled == nullptr) {
    v.Layout(0, 0, 0, 0);  // no objects: no room kept
  }
  // The next CreateVessel lays out its room by these counts. After a class with 2 tanks and 5
  // thrusters, a new vessel starts with room for as many.
  sizes_ = Sizes{v.hot_size, v.tank_count, v.thruster_count, v.group_count, v.anim_count};
  // Null leaves the earlier class's lists in place for the next vessel.
  if (v.cold->lists.Shared() != nullptr) class_lists_ = v.cold->lists.Shared();
}

Host::Owner Host::OwnerOf(std::uint64_t bits) const {
  // Tells a live vessel's handle from an exited one's and from one that was not issued here. The
  // tag is tested first, since the slot and generation fields are read on the assumption of an
  // owned handle.
  if (hd::TagOf(bits) != hd::kOwnedTag) return Owner::Unknown;
  const std::uint64_t slot = hd::SlotOf(bits);
  if (slot >= table_.size()) return Owner::Unknown;
  const HostVessel& v = *table_[slot];
  // The same prefix means the slot's latest vessel, and DestroyVessel leaves live_handle at 0 as
  // the mark of its exit.
  if (v.handle_base == hd::PrefixOf(bits)) return v.live_handle != 0 ? Owner::Live : Owner::Exited;
  const std::uint64_t generation = (bits >> hd::kGenerationShift) & hd::kField20;
  const std::uint64_t now = (v.handle_base >> hd::kGenerationShift) & hd::kField20;
  // An older generation than the slot's is a former vessel; a newer one has not been given to this
  // slot.
  return generation < now ? Owner::Exited : Owner::Unknown;
}

// Tries the live vessel first, then the names saved at exit, and otherwise returns an empty
// string. The result refers to the host's own storage, so copy it if it must outlast the vessel.
const std::string& Host::VesselName(std::uint64_t vessel) const {
  static const std::string kNone;
  if (vessel == 0) return kNone;
  if (const HostVessel* v = Resolve(hd::As<HostVessel>(vessel))) return v->cold->name;
  const auto it = exited_names_.find(vessel);
  return it != exited_names_.end() ? it->second : kNone;
}

// A null or exited handle clears the active vessel, and with it the fast path.
void Host::SetActiveVessel(VesselHandle h) {
  HostVessel* v = Resolve(h);
  if (v != nullptr) {
    SetActiveVessel(*v);
    return;
  }
  active_ = nullptr;
  g_fast.active_handle = hd::kNoHandle;
  g_fast.active = nullptr;
}

void Host::SetActiveVessel(HostVessel& v) {
  active_ = hd::As<HostVessel>(v.live_handle);
  // When the full path is wanted only the handle is withheld, which makes Fast() fail. The pointer
  // below is set in either case.
  g_fast.active_handle = g_fast.full ? hd::kNoHandle : v.live_handle;
  g_fast.active = &v;
}

// --- frames ----------------------------------------------------------------------

void Host::SetSimStep(double step) { g_fast.sim_step = step; }
double Host::SimStep() const { return g_fast.sim_step; }

void Host::BeginFrame() {
  ++frames_;
  // Relaxed order publishes the number alone; a reader on another thread may not conclude from it
  // that other state of the frame is visible.
  watch_.frame.store(frames_, std::memory_order_relaxed);
  // Frames count from 1, so a stamp of 0 can mean that no frame is running.
  g_fast.stamp = static_cast<double>(frames_);
}

// frames_ keeps its value, so a violation recorded between frames carries the number of the last
// one.
void Host::EndFrame() { g_fast.stamp = 0; }

void Host::SetCounting(bool on) {
  counting_ = on;
  UpdateWanted();
}

void Host::SetAnimationIdBase(unsigned int base) { g_fast.animation_id_base = base; }
unsigned int Host::AnimationIdBase() const { return g_fast.animation_id_base; }

// --- files and records -------------------------------------------------------------

ConfigFileHandle Host::NewConfigFile() {
  // No record is kept for a configuration file; the counter alone tells one handle from the next.
  return hd::As<HostConfigFile>(hd::RunHandle(run_, hd::kConfig, configs_++));
}

ScenarioFileHandle Host::NewScenarioReader(std::string file_name, std::vector<ScenarioLine> lines) {
  ScenarioRecord& s = scenarios_.emplace_back();
  s.file_name = std::move(file_name);
  s.lines = std::move(lines);
  // The handle holds the record's index, not its address, so it stays good as more scenarios are
  // added.
  return hd::As<HostScenarioFile>(hd::RunHandle(run_, hd::kScenario, scenarios_.size() - 1));
}

ScenarioFileHandle Host::NewScenarioWriter() {
  scenarios_.emplace_back().writer = true;
  return hd::As<HostScenarioFile>(hd::RunHandle(run_, hd::kScenario, scenarios_.size() - 1));
}

StatusHandle Host::NewStatus(VesselHandle v, ScenarioFileHandle scn) {
  statuses_.push_back(StatusRecord{v, scn});
  return hd::As<HostStatus>(hd::RunHandle(run_, hd::kStatus, statuses_.size() - 1));
}

GlobalMeshHandle Host::LoadMesh(const std::string& file_name) {
  // The size is taken before the record is added, so it is the new record's index. With two meshes
  // loaded, a new name gets index 2 and is then pushed there, while a name loaded before gets its
  // first handle again.
  const auto [it, added] =
      mesh_index_.try_emplace(file_name, static_cast<std::uint32_t>(meshes_.size()));
  if (added) meshes_.push_back(HostMeshRecord{file_name});
  return hd::As<HostMesh>(hd::RunHandle(run_, hd::kMesh, it->second));
}

namespace {
// The index of a run object's handle of the kind, or -1.
long long RunIndex(std::uint64_t h, hd::Kind kind, std::uint32_t run, std::size_t count) {
  // The tag, the kind and the run must all match, which turns away a status handle passed as a
  // scenario and any handle from the run before.
  if (hd::TagOf(h) != hd::kRunTag || hd::KindOf(h) != kind ||
      hd::SlotOf(h) != (std::uint64_t{run} & hd::kField20)) {
    return -1;
  }
  const std::uint64_t number = h & hd::kRunIndexMask;
  // Numbers in handles start at 1. With a count of 3, number 3 gives index 2, while 0 and 4 give
  // -1.
  if (number == 0 || number > count) return -1;
  return static_cast<long long>(number - 1);
}
}  // namespace

ScenarioRecord* Host::Scenario(ScenarioFileHandle scn) {
  const long long i = RunIndex(hd::Bits(scn), hd::kScenario, run_, scenarios_.size());
  return i < 0 ? nullptr : &scenarios_[static_cast<std::size_t>(i)];
}

StatusRecord* Host::Status(StatusHandle st) {
  const long long i = RunIndex(hd::Bits(st), hd::kStatus, run_, statuses_.size());
  return i < 0 ? nullptr : &statuses_[static_cast<std::size_t>(i)];
}

const HostMeshRecord* Host::Mesh(GlobalMeshHandle mesh) const {
  const long long i = RunIndex(hd::Bits(mesh), hd::kMesh, run_, meshes_.size());
  return i < 0 ? nullptr : &meshes_[static_cast<std::size_t>(i)];
}

// The record is emptied but stays in its place, since erasing it would shift the indices in later
// handles. Scenario() therefore still finds it, and `released` tells that it is finished.
void Host::ReleaseScenario(ScenarioFileHandle scn) {
  if (reading_ == scn) reading_ = nullptr;
  if (ScenarioRecord* s = Scenario(scn)) {
    // Must precede the assignment, which would lose lent_slot and leave the lent line readable as
    // if still valid.
    RetireLine(*s);
    const bool writer = s->writer;
    *s = ScenarioRecord{};
    s->writer = writer;
    s->released = true;
  }
}

// The text a retired line reads as: a key no module writes, and the line's
// own text after it, so that a module that parses a kept line finds nothing
// it knows.
constexpr char kStaleMarker[] = "<no-longer-valid> ";

char* Host::LendLine(ScenarioRecord& s, const std::string& text) {
  // A scenario has at most one line lent at a time: lending the next retires the one before.
  RetireLine(s);
  return Checks().lent().LendLine(text, &s.lent_slot);
}

void Host::RetireLine(ScenarioRecord& s) {
  // A negative slot means that no line is lent, so retiring twice does nothing.
  if (s.lent_slot < 0) return;
  Checks().lent().RetireLine(s.lent_slot, kStaleMarker);
  s.lent_slot = -1;
}

const std::string* Host::StaleLine(const char* line) const {
  return checks_ != nullptr ? checks_->lent().StaleLine(line) : nullptr;
}

TransformRef Host::ReadTransform(const MGROUP_TRANSFORM* t) {
  TransformRef r;
  if (t == nullptr) return r;
  r.address = t;
  // Records are numbered from 1 in the order their addresses are first seen: the third new address
  // gets 3, and a known address keeps its number until Reset.
  const auto next = static_cast<int>(record_numbers_.size()) + 1;
  r.rec = record_numbers_.try_emplace(t, next).first->second;
  r.kind = t->Kind();
  r.mesh = t->mesh;
  // The group list is copied, so the result does not depend on the module's array afterwards.
  if (t->grp != nullptr) r.groups.assign(t->grp, t->grp + t->ngrp);
  // The offsets are measured once, on the first record of the kind. A record of neither kind
  // returns with its base fields alone.
  if (r.kind == host_records::kRotation) {
    static const RotationLayout probe(0, nullptr, 0, {}, {}, 0);
    static const std::ptrdiff_t ref_at = OffsetFromBase(probe, probe.ref);
    static const std::ptrdiff_t axis_at = OffsetFromBase(probe, probe.axis);
    static const std::ptrdiff_t angle_at = OffsetFromBase(probe, probe.angle);
    r.ref = ReadAt<VECTOR3>(t, ref_at);
    r.axis = ReadAt<VECTOR3>(t, axis_at);
    r.angle = ReadAt<float>(t, angle_at);
  } else if (r.kind == host_records::kTranslation) {
    static const TranslationLayout probe(0, nullptr, 0, {});
    static const std::ptrdiff_t shift_at = OffsetFromBase(probe, probe.shift);
    r.shift = ReadAt<VECTOR3>(t, shift_at);
  }
  return r;
}

// Counts the bytes from the base to the end of the kind's last field, without trailing padding. An
// angle at offset 64, for example, would give 64 + 4 = 68. A kind not known here counts as the
// bare base.
std::size_t Host::TransformBytes(const MGROUP_TRANSFORM* t) {
  if (t == nullptr) return 0;
  switch (t->Kind()) {
    case host_records::kRotation: {
      static const RotationLayout probe(0, nullptr, 0, {}, {}, 0);
      return static_cast<std::size_t>(OffsetFromBase(probe, probe.angle)) + sizeof(float);
    }
    case host_records::kTranslation: {
      static const TranslationLayout probe(0, nullptr, 0, {});
      return static_cast<std::size_t>(OffsetFromBase(probe, probe.shift)) + sizeof(VECTOR3);
    }
    default:
      return sizeof(MGROUP_TRANSFORM);
  }
}

// --- contract ------------------------------------------------------------------

void Host::SetChecking(bool on) {
  checking_ = on;
  // The fault handler of the lent pages is a signal disposition: set before
  // any callback compares the dispositions.
  if (on) Checks().lent().Prepare();
  // What was noted before the switch is dropped whether checking goes on or off, so that it is not
  // compared with what comes after.
  if (checks_ != nullptr) checks_->Forget();
  UpdateWanted();
}

// Made on first use and kept through Reset, so a run that needs no checks does not pay for them.
CallbackChecks& Host::Checks() {
  if (checks_ == nullptr) checks_ = std::make_unique<CallbackChecks>();
  return *checks_;
}

void Host::BeforeCallback() { Checks().Before(); }
void Host::AfterCallback() {
  // The checks know neither frame nor vessel; each finding goes through Violate, which adds both.
  Checks().After(
      callback_ != nullptr ? callback_ : "",
      [this](const char* rule, const char* operation, std::string argument, std::string message) {
        Violate(rule, operation, std::move(argument), std::move(message));
      });
}
void Host::SetWideChecksPerCallback(bool on) { Checks().SetWidePerCallback(on); }
void Host::BeginCommand() { Checks().BeginCommand(); }
void Host::EndCommand(const char* command) {
  Checks().EndCommand(command, [this](const char* rule, const char* operation, std::string argument,
                                      std::string message) {
    Violate(rule, operation, std::move(argument), std::move(message));
  });
}
void Host::SetLentSide(LentSide side) { Checks().lent().SetSide(side); }
LentSide Host::LentPageSide() const {
  return checks_ != nullptr ? checks_->lent().Side() : LentSide::After;
}
unsigned char* Host::LendKeyState() { return Checks().lent().LendKeyState(); }
void Host::KeyStateHandedOver() { Checks().lent().KeyStateHandedOver(); }

void Host::Violate(const char* rule, const char* operation, std::string argument,
                   std::string message, Severity severity, std::uint64_t vessel) {
  Violation v;
  v.rule = rule;
  v.severity = severity;
  // A vessel of 0 stands for the active one.
  v.vessel = VesselName(vessel != 0 ? vessel : hd::Bits(active_));
  v.callback = callback_ != nullptr ? callback_ : "";
  v.frame = static_cast<long long>(frames_);
  v.operation = operation;
  v.argument = std::move(argument);
  v.message = std::move(message);
  violations_.Record(std::move(v));
}

// --- consumers of calls ------------------------------------------------------------

void Host::SetLogging(bool on) {
  logging_ = on;
  // The saved names go when logging stops, but the log itself stays until Reset.
  if (!on) exited_names_.clear();
  UpdateWanted();
}

void Host::SetRecording(bool on) {
  recording_ = on;
  if (!on) recent_.clear();
  UpdateWanted();
}

void Host::SetTrace(TraceWriter* writer) {
  // The writer is not owned: it has to outlive its use here, or be replaced by null first.
  trace_ = writer;
  UpdateWanted();
}

void Host::ThreadStarted() {
  // Stays set until Reset, even if the thread ends sooner.
  threads_ = true;
  UpdateWanted();
}

// Every switch that affects the fast paths ends by calling this.
void Host::UpdateWanted() {
  g_fast.full = Wanted() || checking_ || counting_ || threads_;
  // Set only when the trace is the sole consumer, with neither log nor recording on.
  trace_only_ = logging_ || recording_ ? nullptr : trace_;
  // Sets the active vessel again under the new `full`. Without this, logging turned on inside a
  // callback would miss the calls that still match the old active_handle.
  SetActiveVessel(ActiveVessel());
}

void Host::Record(const CallView& view) {
  // The trace is written straight from the view, so a run that only traces builds no Call.
  if (trace_ != nullptr) trace_->Write(view, VesselName(view.vessel));
  if (!recording_ && !logging_) return;
  // The view points at the caller's data, so whatever is kept needs its own copy.
  Call call;
  call.kind = view.kind;
  call.vessel = view.vessel;
  call.name = view.name;
  call.args.assign(view.args, view.args + view.arg_count);
  if (view.ret != nullptr) call.ret = *view.ret;
  if (view.line != nullptr) call.line = *view.line;
  if (recording_) recent_.push_back(call);
  // Moves the call out, so it must come after the copy into recent_.
  if (logging_) log_.push_back(std::move(call));
}

void Host::Record(const Call& call) { Record(CallView::Of(call)); }

namespace {
// The kind is a literal: its length is known, and no scan finds it.
template <typename T, std::size_t N>
HandleRef Named(const char (&kind)[N], const T* h) {
  if (h == nullptr) return {};
  // N counts the closing zero: "th" has N = 3, so two characters are taken.
  return HandleRef{std::string(kind, N - 1), hd::NumberOf(hd::Bits(h))};
}
}  // namespace

HandleRef Host::Ref(const HostThruster* h) { return Named("th", h); }
HandleRef Host::Ref(const HostThrusterGroup* h) { return Named("thg", h); }
HandleRef Host::Ref(const HostPropellant* h) { return Named("ph", h); }
HandleRef Host::Ref(const HostAnimationComponent* h) { return Named("ac", h); }
HandleRef Host::Ref(const HostMesh* h) { return Named("mesh", h); }
HandleRef Host::Ref(const HostConfigFile* h) { return Named("cfg", h); }
HandleRef Host::Ref(const HostScenarioFile* h) { return Named("scn", h); }
HandleRef Host::Ref(const HostStatus* h) { return Named("st", h); }

HandleRef Host::Ref(const HostTexture* h) {
  // The host issues no textures, so any texture pointer a module passes is
  // foreign to it; such a pointer is named "tex0".
  if (h == nullptr) return {};
  return HandleRef{"tex", 0};
}

}  // namespace headless
