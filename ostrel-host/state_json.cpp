// Writing the state file's JSON document, vessel by vessel.
#include "ostrel-host/state_json.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "files/file_writer.h"
#include "ostrel-host/host_names.h"
#include "ostrel-host/host_view.h"
#include "ostrel-host/json_stream.h"
#include "ostrel-host/vessel_json.h"

namespace ostrel_host {
namespace {

// The vessels' text is handed to the file in pieces of about this size.
constexpr std::size_t kHandAt = 1 << 20;

// A vessel's object stands two levels deep: in the document's "vessels".
constexpr std::size_t kVesselDepth = 2;

}  // namespace

StateFile::StateFile(std::string path, FlightMemory& memory, const PhysicsStage* physics,
                     const ClassDescription* description)
    : path_(std::move(path)),
      memory_(memory),
      physics_(physics),
      writer_(std::make_unique<VesselWriter>(description)) {}

StateFile::~StateFile() = default;

void StateFile::Command(const Session& /*s*/, const FlightCommand& /*c*/,
                        const Touched& /*touched*/, long long /*frames*/) {}

void StateFile::Frame(const Session& /*s*/, long long /*frame*/) {}

void StateFile::Exiting(const Session& s, const std::string& vessel, long long /*frames*/) {
  const VesselMemory& m = memory_.Finished();
  const Session::Vessel& v = s.Get(vessel);
  view::VesselDef d = view::ReadDefinition(s, v);
  d.alive = false;  // its ovcExit follows at once
  Taken taken{m.order, {}};
  JsonStream j(taken.json, kVesselDepth);
  writer_->Write(j, d, m, physics_ != nullptr,
                 physics_ != nullptr ? physics_->Of(vessel) : nullptr);
  exited_.push_back(std::move(taken));
}

bool StateFile::Write(const Session& s, long long frames, std::string* error,
                      const files::TargetCheck& check) {
  memory_.Observe(s, frames);
  // Every vessel in creation order: those that exited (by their text) and
  // those alive (written now).
  const std::vector<Session::Vessel*> live = view::LiveVessels(s);
  struct Entry {
    std::size_t order;
    const Taken* exited;
    const Session::Vessel* live;
  };
  std::vector<Entry> vessels;
  vessels.reserve(exited_.size() + live.size());
  for (const Taken& t : exited_) vessels.push_back({t.order, &t, nullptr});
  for (const Session::Vessel* v : live) vessels.push_back({memory_.Live(*v)->order, nullptr, v});
  std::stable_sort(vessels.begin(), vessels.end(),
                   [](const Entry& a, const Entry& b) { return a.order < b.order; });

  files::ReplacingFile file;
  if (!file.Open(path_, "save", error, check)) return false;
  std::string text;
  text.reserve(kHandAt + kHandAt / 2);
  JsonStream j(text);
  j.BeginObject();
  j.Key("simulation_time");
  j.Number(view::SimTime(s));
  j.Key("frames");
  j.Integer(frames);
  j.Key("vessels");
  j.BeginArray();
  for (const Entry& e : vessels) {
    if (e.exited != nullptr) {
      j.Raw(e.exited->json);
    } else {
      writer_->Write(j, view::ReadDefinition(s, *e.live), *memory_.Live(*e.live),
                     physics_ != nullptr,
                     physics_ != nullptr ? physics_->Of(e.live->name) : nullptr);
    }
    if (text.size() >= kHandAt) {
      if (!file.Write(text.data(), text.size())) break;  // Commit tells why
      text.clear();
    }
  }
  j.EndArray();
  j.EndObject();
  text += '\n';
  (void)file.Write(text.data(), text.size());  // a failure is told by Commit
  return file.Commit(error);
}

}  // namespace ostrel_host
