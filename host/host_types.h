// Types that the host and its vessel modules exchange.
//
// Handles are opaque pointers issued by the host: a module stores and passes
// them back, never looks inside them and never releases them. Animation ids and
// mesh indices are plain unsigned integers.
#pragma once

#include <cstdint>

// A vector in vessel coordinates, metres: +z forward, +y up, x across.
struct VECTOR3 {
  double x;
  double y;
  double z;
};

// The host's objects, known to a module only by pointer.
struct HostVessel;
struct HostThruster;
struct HostThrusterGroup;
struct HostPropellant;
struct HostMesh;
struct HostTexture;
struct HostConfigFile;
struct HostScenarioFile;
struct HostStatus;
struct HostAnimationComponent;

using VesselHandle = HostVessel*;
using ThrusterHandle = HostThruster*;
using ThrusterGroupHandle = HostThrusterGroup*;
using PropellantHandle = HostPropellant*;
using GlobalMeshHandle = HostMesh*;
using TextureHandle = HostTexture*;
using ConfigFileHandle = HostConfigFile*;
using ScenarioFileHandle = HostScenarioFile*;
using StatusHandle = HostStatus*;
using AnimationComponentHandle = HostAnimationComponent*;

// Kind of a thruster group, passed to the host as its number, 0 to 14: the
// constants of host/group_types.h name each.
enum THGROUP_TYPE : int {};

// Base of the mesh-group transform records that a module hands to the host
// with AddAnimationComponent. The host asks a record for its kind and then
// reads the fields that follow the base in the order of that kind
// (host/transform_records.h declares both kinds with their fields):
//   kind 0: this base alone;
//   kind 1 (rotation): VECTOR3 reference point, VECTOR3 axis, float angle;
//   kind 2 (translation): VECTOR3 shift.
// A record stays owned by the module and must outlive every use by the host.
class MGROUP_TRANSFORM {
 public:
  MGROUP_TRANSFORM(std::uint32_t mesh, const std::uint32_t* grp, std::uint32_t ngrp)
      : mesh(mesh), grp(grp), ngrp(ngrp) {}

  // The record's kind: 0 plain, 1 rotation, 2 translation.
  virtual int Kind() const { return 0; }

  MGROUP_TRANSFORM(const MGROUP_TRANSFORM&) = default;
  MGROUP_TRANSFORM& operator=(const MGROUP_TRANSFORM&) = default;

  std::uint32_t mesh;        // index of the vessel mesh that holds the groups
  const std::uint32_t* grp;  // mesh-group indices moved by the record, not owned
  std::uint32_t ngrp;        // number of entries in grp

 protected:
  // Records are never destroyed through a base pointer.
  ~MGROUP_TRANSFORM() = default;
};
