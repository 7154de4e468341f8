// Writing a vessel's object of the state file, part by part.
#include "ostrel-host/vessel_json.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "ostrel-host/group_types.h"
#include "ostrel-host/host_names.h"
#include "physics/attitude.h"

namespace ostrel_host {
namespace {

// The values a part is written from, as bytes: two parts with the same
// bytes have the same text.
template <typename T>
void Put(std::string& k, T v) {
  // Structs are refused because padding bytes could differ between equal values; they go in member
  // by member through the overloads below. Comparing bytes also keeps 0.0 and -0.0 apart, which
  // equal as numbers but can print differently.
  static_assert(std::is_arithmetic_v<T>);
  char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  k.append(bytes, sizeof v);
}
void Put(std::string& k, const VECTOR3& v) {
  const double xyz[3] = {v.x, v.y, v.z};
  char bytes[sizeof xyz];
  std::memcpy(bytes, xyz, sizeof xyz);
  k.append(bytes, sizeof xyz);
}
void Put(std::string& k, const view::ContactSet& c) {
  for (const VECTOR3& p : c.touchdown) Put(k, p);
  Put(k, c.friction[0]);
  Put(k, c.friction[1]);
}
// The length goes first so that neighbouring texts cannot run together: "ab" then "c" would
// otherwise give the same bytes as "a" then "bc".
void PutText(std::string& k, const std::string& s) {
  Put(k, s.size());
  k += s;
}
template <typename T>
void PutList(std::string& k, const std::vector<T>& v) {
  Put(k, v.size());
  for (T x : v) Put(k, x);
}

void Vec(JsonStream& j, const VECTOR3& v) {
  j.BeginArray();
  j.Number(v.x);
  j.Number(v.y);
  j.Number(v.z);
  j.EndArray();
}

void Vec(JsonStream& j, const physics::Vec3& v) {
  j.BeginArray();
  j.Number(v.x);
  j.Number(v.y);
  j.Number(v.z);
  j.EndArray();
}

// A name the description gives, or null.
void NameOr(JsonStream& j, const std::string& name) {
  if (name.empty()) {
    j.Null();
  } else {
    j.String(name);
  }
}

// A number from 1, or null for 0 (none).
void NumberOrNull(JsonStream& j, int number) {
  if (number == 0) {
    j.Null();
  } else {
    j.Integer(number);
  }
}

// The members of a contact set, without its braces.
void ContactMembers(JsonStream& j, const view::ContactSet& c) {
  j.Key("touchdown");
  j.BeginArray();
  for (const VECTOR3& p : c.touchdown) Vec(j, p);
  j.EndArray();
  j.Key("touchdown_height");
  // Repeats the y of the first touchdown point, the same value the timeline shows as its
  // touchdown_height.
  j.Number(c.touchdown[0].y);
  j.Key("friction");
  j.BeginArray();
  j.Number(c.friction[0]);
  j.Number(c.friction[1]);
  j.EndArray();
}

// The members depend on the kind: 1 adds ref, axis and angle, 2 adds shift, and other kinds have
// only the common ones. ComponentValues must cover whatever is written here.
void Record(JsonStream& j, const view::ComponentDef& c) {
  if (!c.has_record) {
    j.Null();
    return;
  }
  j.BeginObject();
  j.Key("rec");
  j.Integer(c.rec);
  j.Key("kind");
  j.Integer(c.kind);
  j.Key("mesh");
  j.Unsigned(c.mesh);
  j.Key("groups");
  j.BeginArray();
  for (unsigned g : c.groups) j.Unsigned(g);
  j.EndArray();
  if (c.kind == 1) {
    j.Key("ref");
    Vec(j, c.ref);
    j.Key("axis");
    Vec(j, c.axis);
    j.Key("angle");
    j.Number(c.angle);
  } else if (c.kind == 2) {
    j.Key("shift");
    Vec(j, c.shift);
  }
  j.EndObject();
}

// A physics run's vessel: where it is, how it moves and what it weighs at
// the end of the run (or at its exit).
void MotionOf(JsonStream& j, const Motion* m) {
  if (m == nullptr) {
    j.Null();
    return;
  }
  const physics::State& s = m->state;
  // The attitude is written twice: as the quaternion, w first, and as three angles turned from
  // radians to degrees, so that a pitch of pi/2 reads 90.
  const physics::Angles a = physics::AnglesOf(s.attitude);
  constexpr double kDegrees = 180.0 / 3.14159265358979323846;
  j.BeginObject();
  j.Key("position");
  Vec(j, s.position);
  j.Key("velocity");
  Vec(j, s.velocity);
  j.Key("attitude");
  j.BeginArray();
  for (double q : {s.attitude.w, s.attitude.x, s.attitude.y, s.attitude.z}) j.Number(q);
  j.EndArray();
  j.Key("pitch");
  j.Number(a.pitch * kDegrees);
  j.Key("bank");
  j.Number(a.bank * kDegrees);
  j.Key("heading");
  j.Number(a.heading * kDegrees);
  j.Key("angular_velocity");
  Vec(j, s.omega);
  j.Key("mass");
  j.Number(m->mass);
  j.Key("loads");
  j.BeginArray();
  for (double l : {m->load[0], m->load[1], m->load[2]}) j.Number(l);
  j.EndArray();
  j.EndObject();
}

// Takes the place of a null description, so the writing code can ask words_ for names without
// testing for null.
const ClassDescription kNoDescription;

}  // namespace

VesselWriter::VesselWriter(const ClassDescription* description)
    : words_(description != nullptr ? *description : kNoDescription) {}

// Writes a part by replaying its last text when `values` is byte for byte the same, and otherwise
// by running `write` and keeping what it added. `values` must therefore hold whatever varies in
// the text between vessels. The kept text includes its indentation, so a part has to be written at
// the same depth each time.
template <typename F>
void VesselWriter::Cached(JsonStream& j, Part& part, const std::string& values, F&& write) {
  // The written flag is needed because a key can be empty: a class without parameters gives empty
  // `values`, which would match a fresh Part and replay no text at all.
  if (part.written && part.values == values) {
    j.Raw(part.text);
    return;
  }
  // The capture is a position in the output, and the text from there to the end is the part. The
  // output must not be emptied while `write` runs; StateFile clears its buffer only between
  // vessels.
  const std::size_t from = j.BeginCapture();
  std::forward<F>(write)();
  part.text.assign(j.out(), from);
  // A copy, since callers build the next part's key in the same scratch string.
  part.values = values;
  part.written = true;
}

// Growing the list can move its parts, so the reference holds only until the next call for the
// same list. Parts are kept by place: tank 2 of one vessel is compared with tank 2 of the vessel
// written before it.
VesselWriter::Part& VesselWriter::Slot(std::vector<Part>& parts, std::size_t i) {
  if (i >= parts.size()) parts.resize(i + 1);
  return parts[i];
}

// The class's parameters as one object. A name given twice keeps its first
// place and takes its last value, as a JSON object built member by member
// does.
void VesselWriter::Params(JsonStream& j, const std::vector<view::Parameter>& params) {
  j.BeginObject();
  for (std::size_t i = 0; i < params.size(); ++i) {
    bool earlier = false;
    for (std::size_t k = 0; k < i && !earlier; ++k) earlier = params[k].name == params[i].name;
    if (earlier) continue;
    // Looks ahead for the last parameter of the same name. Given a=1, b=2, a=3, the object is a:
    // 3, b: 2, and the second a is skipped by the test above.
    const view::Parameter* p = &params[i];
    for (std::size_t k = i + 1; k < params.size(); ++k) {
      if (params[k].name == params[i].name) p = &params[k];
    }
    j.KeyText(p->name);
    // A boolean parameter is read from its first value, so it must have one. Otherwise a single
    // value is written as a plain number, and any other count, none included, as an array.
    if (p->boolean) {
      j.Bool(p->values[0] != 0);
    } else if (p->values.size() == 1) {
      j.Number(p->values[0]);
    } else {
      j.BeginArray();
      for (double v : p->values) j.Number(v);
      j.EndArray();
    }
  }
  j.EndObject();
}

// The key of one component. A member that Component or Record writes but that is not put here
// would let another vessel's old text be replayed.
void VesselWriter::ComponentValues(std::string& values, const view::ComponentDef& c) {
  Put(values, c.number);
  Put(values, c.state0);
  Put(values, c.state1);
  Put(values, c.parent);
  Put(values, c.has_record);
  // Without a record the text is just null, so the remaining fields are left out and cannot spoil
  // a match. The flag put before this keeps the two cases apart.
  if (!c.has_record) return;
  Put(values, c.rec);
  Put(values, c.kind);
  Put(values, c.mesh);
  PutList(values, c.groups);
  Put(values, c.ref);
  Put(values, c.axis);
  Put(values, c.shift);
  Put(values, c.angle);
}

void VesselWriter::Component(JsonStream& j, const view::ComponentDef& c) {
  j.BeginObject();
  j.Key("number");
  j.Integer(c.number);
  j.Key("state0");
  j.Number(c.state0);
  j.Key("state1");
  j.Number(c.state1);
  j.Key("parent");
  NumberOrNull(j, c.parent);
  j.Key("record");
  Record(j, c);
  j.EndObject();
}

// Writes one vessel as an object at the stream's present depth. Parts likely to be alike from
// vessel to vessel go through Cached, the rest is written directly. StateFile uses one writer both
// for exiting vessels and for the final document, so the kept parts serve both.
void VesselWriter::Write(JsonStream& j, const view::VesselDef& d, const VesselMemory& m,
                         bool physics, const Motion* motion) {
  j.BeginObject();
  j.Key("name");
  j.String(d.name);
  j.Key("alive");
  j.Bool(d.alive);
  j.Key("flight_model");
  j.Integer(d.flight_model);

  j.Key("class");
  values_.clear();
  // The key takes the parameters as listed, repeats and order included, which is more than enough
  // to settle the merged text.
  for (const view::Parameter& p : d.params) {
    PutText(values_, p.name);
    Put(values_, p.boolean);
    PutList(values_, p.values);
  }
  Cached(j, class_, values_, [&] { Params(j, d.params); });

  j.Key("ground_contact");
  j.Bool(d.ground_contact);
  j.Key("attitude_mode");
  j.Integer(d.attitude_mode);
  j.Key("attitude_lock");
  j.Bool(d.attitude_lock);

  j.Key("tanks");
  j.BeginArray();
  for (std::size_t i = 0; i < d.tanks.size(); ++i) {
    const view::TankDef& t = d.tanks[i];
    // The tank's number and name are not in the key: both follow from its place i, and the part is
    // kept by that same place.
    values_.clear();
    Put(values_, t.max_mass);
    Put(values_, t.mass);
    Put(values_, t.efficiency);
    Cached(j, Slot(tanks_, i), values_, [&] {
      j.BeginObject();
      j.Key("number");
      j.Unsigned(i + 1);
      j.Key("name");
      NameOr(j, words_.TankName(i));
      j.Key("max_mass");
      j.Number(t.max_mass);
      j.Key("mass");
      j.Number(t.mass);
      j.Key("efficiency");
      j.Number(t.efficiency);
      j.EndObject();
    });
  }
  j.EndArray();

  j.Key("thrusters");
  j.BeginArray();
  for (std::size_t i = 0; i < d.thrusters.size(); ++i) {
    const view::ThrusterDef& t = d.thrusters[i];
    values_.clear();
    Put(values_, t.pos);
    Put(values_, t.dir);
    // The level is part of the key, so otherwise identical thrusters with different final levels
    // are formatted anew.
    for (double v : {t.max_thrust, t.isp, t.isp_ref, t.p_ref, t.level}) Put(values_, v);
    Put(values_, t.tank);
    Cached(j, Slot(thrusters_, i), values_, [&] {
      j.BeginObject();
      j.Key("number");
      j.Unsigned(i + 1);
      j.Key("pos");
      Vec(j, t.pos);
      j.Key("dir");
      Vec(j, t.dir);
      j.Key("max_thrust");
      j.Number(t.max_thrust);
      j.Key("tank");
      // A thruster's tank counts from 1, and 0, for none, becomes null.
      NumberOrNull(j, t.tank);
      j.Key("isp");
      j.Number(t.isp);
      j.Key("isp_ref");
      j.Number(t.isp_ref);
      j.Key("p_ref");
      j.Number(t.p_ref);
      j.Key("level");
      j.Number(t.level);
      j.EndObject();
    });
  }
  j.EndArray();

  j.Key("groups");
  j.BeginArray();
  for (std::size_t i = 0; i < d.groups.size(); ++i) {
    const view::GroupDef& g = d.groups[i];
    values_.clear();
    Put(values_, g.type);
    Put(values_, g.level);
    PutList(values_, g.members);
    Cached(j, Slot(groups_, i), values_, [&] {
      j.BeginObject();
      j.Key("number");
      j.Unsigned(i + 1);
      j.Key("type");
      j.Integer(g.type);
      j.Key("type_name");
      // A type outside 0 to kCount - 1 keeps its number, but its name is null.
      if (g.type >= 0 && g.type < group_types::kCount) {
        j.String(group_types::Name(g.type));
      } else {
        j.Null();
      }
      j.Key("level");
      j.Number(g.level);
      j.Key("members");
      j.BeginArray();
      for (int member : g.members) j.Integer(member);
      j.EndArray();
      j.EndObject();
    });
  }
  j.EndArray();

  j.Key("flares");
  j.BeginArray();
  for (std::size_t i = 0; i < d.flares.size(); ++i) {
    const view::FlareDef& f = d.flares[i];
    // The key's order differs from the order of the written members. That does no harm, as a key
    // is only compared with keys built by these same lines.
    values_.clear();
    Put(values_, f.thruster);
    Put(values_, f.lscale);
    Put(values_, f.wscale);
    Put(values_, f.pos);
    Put(values_, f.dir);
    Cached(j, Slot(flares_, i), values_, [&] {
      j.BeginObject();
      j.Key("number");
      j.Unsigned(i + 1);
      j.Key("thruster");
      NumberOrNull(j, f.thruster);
      j.Key("pos");
      Vec(j, f.pos);
      j.Key("dir");
      Vec(j, f.dir);
      j.Key("lscale");
      j.Number(f.lscale);
      j.Key("wscale");
      j.Number(f.wscale);
      j.EndObject();
    });
  }
  j.EndArray();

  // An animation whose states and components are those of the last one
  // written at its place is copied whole; else its components one by one.
  j.Key("animations");
  j.BeginArray();
  // Both lists grow together and before the loop, because components_[i] is indexed directly
  // below, and because Cached holds a reference to animations_[i] while the components are
  // written.
  if (animations_.size() < d.animations.size()) {
    animations_.resize(d.animations.size());
    components_.resize(d.animations.size());
  }
  for (std::size_t i = 0; i < d.animations.size(); ++i) {
    const view::AnimationDef& a = d.animations[i];
    // Only grows, so an animation with fewer components leaves older keys at the end; the loops
    // below stop at this animation's own count and do not read them.
    if (component_values_.size() < a.components.size()) {
      component_values_.resize(a.components.size());
    }
    std::string& whole = animation_values_;
    whole.clear();
    Put(whole, a.initial_state);
    Put(whole, a.state);
    for (std::size_t k = 0; k < a.components.size(); ++k) {
      std::string& values = component_values_[k];
      values.clear();
      ComponentValues(values, a.components[k]);
      // The animation's key is made of its states and its components' keys, each with its length.
      // If only the state differs, the whole misses, yet every component can still be replayed
      // from its own part.
      PutText(whole, values);
    }
    Cached(j, animations_[i], whole, [&] {
      j.BeginObject();
      j.Key("number");
      j.Unsigned(i + 1);
      j.Key("name");
      NameOr(j, words_.AnimationName(i));
      j.Key("initial_state");
      j.Number(a.initial_state);
      j.Key("state");
      j.Number(a.state);
      j.Key("components");
      j.BeginArray();
      for (std::size_t k = 0; k < a.components.size(); ++k) {
        // A capture inside the animation's capture. Both are positions in the same output, so the
        // outer text takes in the components, replayed or new. These parts sit in components_, so
        // Slot does not move the outer one.
        Cached(j, Slot(components_[i], k), component_values_[k],
               [&] { Component(j, a.components[k]); });
      }
      j.EndArray();
      j.EndObject();
    });
  }
  j.EndArray();

  j.Key("contact");
  values_.clear();
  // The flag goes in even when there is no contact set, so null has a key of its own.
  Put(values_, d.contact.has_value());
  if (d.contact) Put(values_, *d.contact);
  Cached(j, contact_, values_, [&] {
    if (d.contact) {
      j.BeginObject();
      ContactMembers(j, *d.contact);
      j.EndObject();
    } else {
      j.Null();
    }
  });
  j.Key("docking_port");
  if (d.dock) {
    j.BeginObject();
    j.Key("pos");
    Vec(j, (*d.dock)[0]);
    j.Key("dir");
    Vec(j, (*d.dock)[1]);
    j.Key("rot");
    Vec(j, (*d.dock)[2]);
    j.EndObject();
  } else {
    j.Null();
  }

  j.Key("meshes");
  j.BeginArray();
  for (std::size_t i = 0; i < d.meshes.size(); ++i) {
    const view::MeshDef& mesh = d.meshes[i];
    values_.clear();
    PutText(values_, mesh.file);
    // Each optional value is preceded by its flag; without the flags, the bytes of a missing
    // offset and those of a missing visibility could not be told apart reliably.
    Put(values_, mesh.offset.has_value());
    if (mesh.offset) Put(values_, *mesh.offset);
    Put(values_, mesh.visibility.has_value());
    if (mesh.visibility) Put(values_, *mesh.visibility);
    Cached(j, Slot(meshes_, i), values_, [&] {
      j.BeginObject();
      j.Key("index");
      // Meshes are numbered from 0 under "index", unlike the tanks, thrusters and groups, whose
      // "number" starts at 1.
      j.Unsigned(i);
      j.Key("file");
      if (mesh.file.empty()) {
        j.Null();
      } else {
        j.String(mesh.file);
      }
      j.Key("offset");
      if (mesh.offset) {
        Vec(j, *mesh.offset);
      } else {
        j.Null();
      }
      j.Key("visibility");
      if (mesh.visibility) {
        j.Integer(*mesh.visibility);
      } else {
        j.Null();
      }
      j.EndObject();
    });
  }
  j.EndArray();

  // The light's thrusters that the vessel has, as beacons.
  j.Key("beacons");
  values_.clear();
  // The thruster count alone is enough for the key: the ring comes from the description, which is
  // the same for all of this writer's vessels, and the count decides which entries are skipped.
  Put(values_, d.thrusters.size());
  Cached(j, beacons_, values_, [&] {
    j.BeginArray();
    if (words_.light) {
      const std::vector<std::size_t>& ring = words_.light->thrusters;
      for (std::size_t n = 0; n < ring.size(); ++n) {
        // Skipped thrusters do not shift the beacon numbers. With a ring of 9, 2 and a vessel of 4
        // thrusters, the only entry is beacon 2 on thruster 3.
        if (ring[n] >= d.thrusters.size()) continue;
        j.BeginObject();
        j.Key("beacon");
        j.Unsigned(n + 1);
        j.Key("thruster");
        j.Unsigned(ring[n] + 1);
        j.EndObject();
      }
    }
    j.EndArray();
  });

  j.Key("contact_sets");
  j.BeginArray();
  for (std::size_t i = 0; i < m.contact_sets.size(); ++i) {
    const ContactSetSeen& seen = m.contact_sets[i];
    values_.clear();
    Put(values_, seen.set);
    Put(values_, seen.first_frame);
    Cached(j, Slot(contact_sets_, i), values_, [&] {
      j.BeginObject();
      // ContactMembers writes no braces, so the number and first frame join the same object.
      ContactMembers(j, seen.set);
      j.Key("number");
      j.Unsigned(i + 1);
      j.Key("first_frame");
      j.Integer(seen.first_frame);
      j.EndObject();
    });
  }
  j.EndArray();
  j.Key("contact_set_in_force");
  // Null when no set is in force, where the timeline writes 0.
  NumberOrNull(j, m.contact_in_force);
  j.Key("beacon_order");
  j.BeginArray();
  for (int b : m.beacon_order) j.Integer(b);
  j.EndArray();

  // Without physics the key is absent; in a physics run it is there, and null for a vessel that
  // has no motion.
  if (physics) {
    j.Key("motion");
    MotionOf(j, motion);
  }
  j.EndObject();
}

}  // namespace ostrel_host
