// What the timeline, the state file and the account's summary read of the
// host-side state, gathered in one place.
//
// These writers never read the host's own records directly: they read the
// plain snapshots below, so that a change of how the host keeps its state is
// an edit of host_view.cpp alone. Everything here is what the module set or
// what the host reported, never the module's own memory.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "headless/session.h"
#include "host/host_types.h"
#include "ostrel-host/class_description.h"
#include "ostrel-host/host_names.h"

namespace ostrel_host::view {

// What one frame shows of a vessel.
struct FrameState {
  std::vector<double> animations;  // animation states, in creation order
  std::optional<ContactSet> contact;
  bool ground_contact = false;
  std::vector<double> tank_masses;  // in creation order
  struct GroupLevel {
    int type = 0;
    double level = 0;
  };
  std::vector<GroupLevel> groups;  // in creation order, each at its actual level
  std::vector<int> beacons_lit;    // the light's numbers whose thruster is lit, in order
  int attitude_mode = 0;
};

// The live vessels in creation order.
std::vector<Session::Vessel*> LiveVessels(const Session& s);
double SimTime(const Session& s);
double SimStep(const Session& s);
// `light` is the class's light, null for none. Fills `f`, whose lists keep
// their room from one vessel to the next.
void ReadFrame(const Session& s, const Session::Vessel& vessel, const LightRole* light,
               FrameState* f);
// Whether the light's thruster of number `n` (from 1) is lit.
bool Lit(const VesselView& v, const LightRole& light, std::size_t n);

// The host library's description of a vessel, under the names the writers use.
using headless::AnimationDef;
using headless::ComponentDef;
using headless::ContactSet;
using headless::FlareDef;
using headless::GroupDef;
using headless::MeshDef;
using headless::Parameter;
using headless::TankDef;
using headless::ThrusterDef;
using headless::VesselDef;
// Reads the definition while the module's instance is alive (VesselView::Definition).
VesselDef ReadDefinition(const Session& s, const Session::Vessel& vessel);

}  // namespace ostrel_host::view
