/*
 * Checks that each thruster group, with its members at full thrust, pushes or turns the craft the
 * way its type means. The members' forces and torques are summed, the sum is tested against the
 * axis from MeaningOf, and what acts beside that axis is weighed as a share of the intended
 * acceleration. The direction test needs only the thrusters; the share also needs the mass, the
 * moments and the size.
 */
#include <cmath>
#include <cstdio>
#include <string>

#include "lint/checks.h"
#include "lint/group_meaning.h"

namespace lint {

namespace {

// The report counts groups from 1: index 0 becomes "group 1".
std::string Subject(std::size_t index, int type, const char* name) {
  return "group " + std::to_string(index + 1) + " (type " + std::to_string(type) + ", " + name +
         ")";
}

std::string ShownVector(Vec3 v) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.6g, %.6g, %.6g)", v.x, v.y, v.z);
  return text;
}

}  // namespace

void CheckGroups(const Definition& d, Findings& out) {
  // Each optional is tested before it is read. A missing value is reported once for the class, not
  // once per group, and the direction test still runs.
  const bool comparable = d.empty_mass && *d.empty_mass > 0 && d.pmi && d.pmi->x > 0 &&
                          d.pmi->y > 0 && d.pmi->z > 0 && d.size && *d.size > 0;
  if (!comparable && !d.groups.empty()) {
    out.push_back({Severity::not_checked,
                   "group-parasitic",
                   "class",
                   "the groups' side effects need the mass, the principal moments and the size",
                   {}});
  }
  for (std::size_t g = 0; g < d.groups.size(); ++g) {
    const Group& group = d.groups[g];
    const std::optional<GroupMeaning> meaning = MeaningOf(group.type);
    if (!meaning) {
      out.push_back({Severity::error,
                     "group-direction",
                     Subject(g, group.type, "unknown"),
                     "the host knows no group type " + std::to_string(group.type),
                     {}});
      continue;
    }
    Vec3 force;
    Vec3 torque;
    bool any = false;
    for (int i : group.members) {
      if (i < 0 || static_cast<std::size_t>(i) >= d.thrusters.size()) continue;
      const Thruster& t = d.thrusters[i];
      const Vec3 f = t.dir * t.max_thrust;
      force += f;
      // Two thrusters at x = 1 and x = -1, each pushing 1000 N along +z, add up to 2000 N, while
      // their torques of -1000 and 1000 N m about y cancel.
      torque += physics::Cross(t.pos, f);
      any = true;
    }
    if (!any) continue;  // a group without members is the membership rules' finding
    const std::string subject = Subject(g, group.type, meaning->name);
    const Vec3 intended_vector = meaning->rotation ? torque : force;
    const double intended = physics::Dot(intended_vector, meaning->axis);
    const std::vector<Figure> effect{{"force x", force.x, "N"},     {"force y", force.y, "N"},
                                     {"force z", force.z, "N"},     {"torque x", torque.x, "N m"},
                                     {"torque y", torque.y, "N m"}, {"torque z", torque.z, "N m"}};
    // Zero and NaN fail here too. The group must stop here because along, the divisor of the share
    // below, is above 0 only when intended is.
    if (!(intended > 0)) {
      out.push_back({Severity::error, "group-direction", subject,
                     std::string(meaning->rotation ? "its torque " : "its force ") +
                         ShownVector(intended_vector) + " does not point along " +
                         ShownVector(meaning->axis),
                     effect});
      continue;
    }
    if (!comparable) continue;
    // Accelerations: linear F / m, angular tau_i / (m pmi_i) times the size.
    const double m = *d.empty_mass;
    const Vec3 linear = force * (1 / m);
    // Times the size, an angular acceleration is in m/s² and compares with the linear one: 2000 N
    // m about y with m = 1000, pmi.y = 10 and size 5 gives 1 m/s².
    const Vec3 angular{torque.x / (m * d.pmi->x) * *d.size, torque.y / (m * d.pmi->y) * *d.size,
                       torque.z / (m * d.pmi->z) * *d.size};
    const Vec3 wanted = (meaning->rotation ? angular : linear);
    const double along = physics::Dot(wanted, meaning->axis);
    // A thrust group with linear (0.1, 0, 2) and axis z has along 2 and across (0.1, 0, 0). If its
    // angular part has length 0.3, the larger side effect gives a share of 0.3 / 2 = 0.15.
    const Vec3 across = wanted - meaning->axis * along;
    const double parasitic_linear =
        meaning->rotation ? physics::Norm(linear) : physics::Norm(across);
    const double parasitic_angular =
        meaning->rotation ? physics::Norm(across) : physics::Norm(angular);
    const double share = std::max(parasitic_linear, parasitic_angular) / along;
    if (share > kParasiticShare) {
      std::vector<Figure> figures{{"intended", along, "m/s²"},
                                  {"parasitic linear", parasitic_linear, "m/s²"},
                                  {"parasitic angular times size", parasitic_angular, "m/s²"},
                                  {"share", share, ""}};
      figures.insert(figures.end(), effect.begin(), effect.end());
      char text[64];
      std::snprintf(text, sizeof text, "%.3g%%", share * 100);
      out.push_back({Severity::warning, "group-parasitic", subject,
                     std::string("a side effect of ") + text + " of the intended " +
                         (meaning->rotation ? "rotation" : "thrust"),
                     figures});
    }
  }
}

}  // namespace lint
