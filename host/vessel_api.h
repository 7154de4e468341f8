// The host's vessel class and services, as a vessel module calls them.
//
// A module's vessel class derives from VESSEL, which ties the instance to the
// host's vessel through the handle the host passed at creation. Every member
// below acts on that host vessel. The free functions are host services that
// belong to no vessel. All of them run on the host's single thread.
#pragma once

#include <cstdint>

#include "host/host_api.h"
#include "host/host_types.h"

class HOST_API VESSEL {
 public:
  VESSEL(VesselHandle hVessel, int flightmodel);
  VESSEL(const VESSEL&) = delete;
  VESSEL& operator=(const VESSEL&) = delete;
  ~VESSEL();

  // The host vessel behind this instance.
  VesselHandle GetHandle() const { return hook_; }

  // Class parameters; the last value set holds.
  void SetSize(double size) const;
  void SetEmptyMass(double emass) const;
  void SetCW(double cw_z_pos, double cw_z_neg, double cw_x, double cw_y) const;
  void SetWingAspect(double aspect) const;
  void SetWingEffectiveness(double eff) const;
  void SetCrossSections(const VECTOR3& cs) const;
  void SetSurfaceFrictionCoeff(double mu_lng, double mu_lat) const;
  void SetRotDrag(const VECTOR3& rd) const;
  void SetMaxWheelbrakeForce(double f) const;
  void SetPMI(const VECTOR3& pmi) const;
  void SetTrimScale(double scale) const;
  void SetCameraOffset(const VECTOR3& co) const;
  void SetDockParams(const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) const;
  void SetTouchdownPoints(const VECTOR3& pt1, const VECTOR3& pt2, const VECTOR3& pt3) const;
  void EnableTransponder(bool enable) const;
  void InitNavRadios(unsigned int nnav) const;

  // Meshes.
  unsigned int AddMesh(GlobalMeshHandle hMesh, const VECTOR3* ofs) const;
  void SetMeshVisibilityMode(unsigned int idx, std::uint16_t mode) const;

  // Propellant. An initial mass below 0 fills the tank.
  PropellantHandle CreatePropellantResource(double maxmass, double mass, double efficiency) const;
  double GetPropellantMass(PropellantHandle ph) const;
  void SetPropellantMass(PropellantHandle ph, double mass) const;

  // Thrusters, groups and exhaust flares.
  ThrusterHandle CreateThruster(const VECTOR3& pos, const VECTOR3& dir, double maxth0,
                                PropellantHandle hp, double isp0, double isp_ref,
                                double p_ref) const;
  ThrusterGroupHandle CreateThrusterGroup(ThrusterHandle* th, int nth, THGROUP_TYPE thgt) const;
  unsigned int AddExhaust(ThrusterHandle th, double lscale, double wscale, const VECTOR3& pos,
                          const VECTOR3& dir, TextureHandle tex) const;
  void SetThrusterLevel(ThrusterHandle th, double level) const;
  double GetThrusterGroupLevel(ThrusterGroupHandle thg) const;

  // Animations.
  unsigned int CreateAnimation(double initial_state) const;
  AnimationComponentHandle AddAnimationComponent(unsigned int anim, double state0, double state1,
                                                 MGROUP_TRANSFORM* trans,
                                                 AnimationComponentHandle parent) const;
  bool SetAnimation(unsigned int anim, double state) const;

  // Contact and attitude control.
  bool GroundContact() const;
  int GetAttitudeMode() const;
  bool SetAttitudeMode(int mode) const;

  // The host's standard scenario items of this vessel.
  void ParseScenarioLineEx(char* line, StatusHandle status) const;
  void SaveDefaultState(ScenarioFileHandle scn) const;

 private:
  VesselHandle hook_;
};

// Loads a mesh by file name, once for all vessels that use it.
HOST_API GlobalMeshHandle oapiLoadMeshGlobal(const char* fname);

// Length of the current frame in seconds of simulation time.
HOST_API double oapiGetSimStep();

// Next line of the vessel's block of the scenario being read; false when the
// block ends. The line stays valid until the next call.
HOST_API bool oapiReadScenario_nextline(ScenarioFileHandle scn, char*& line);

// Writes one item line, the key and the value text, to the scenario being written.
HOST_API void oapiWriteScenario_string(ScenarioFileHandle scn, const char* item,
                                       const char* string);
