// Group levels from the thrusters' levels.
#include "ostrel-host/group_levels.h"

namespace ostrel_host::levels {

// Averages thruster levels into a group's level and, the other way, spreads one scripted level
// over a group's thrusters. Both directions walk the member list and skip negative entries, which
// cannot index a thruster. Drive picks its group through FirstOfType, so later groups of the same
// type are left out.
double Actual(const VesselView& v, std::size_t group) {
  double sum = 0;
  double first = 0;
  bool same = true;  // all at one level: that level itself, not a rounded mean
  std::size_t count = 0;
  const std::size_t members = v.GroupMemberCount(group);
  for (std::size_t k = 0; k < members; ++k) {
    const long long t = v.GroupMember(group, k);
    if (t < 0) continue;
    const double level = v.ThrusterLevel(static_cast<std::size_t>(t));
    if (count == 0) first = level;
    same = same && level == first;
    sum += level;
    ++count;
  }
  // Also reached when every listed member was negative; it keeps the division below from being
  // 0/0.
  if (count == 0) return v.GroupLevel(group);
  // Levels 1 and 0.5 give 0.75.
  return same ? first : sum / static_cast<double>(count);
}

long long FirstOfType(const VesselView& v, int type) {
  for (std::size_t g = 0; g < v.GroupCount(); ++g) {
    if (v.GroupType(g) == type) return static_cast<long long>(g);
  }
  return -1;
}

void Drive(Session& s, Session::Vessel& v, int type, double level) {
  const VesselView view = s.View(v);
  const long long g = FirstOfType(view, type);
  if (g < 0) return;
  const auto group = static_cast<std::size_t>(g);
  for (std::size_t k = 0; k < view.GroupMemberCount(group); ++k) {
    const long long t = view.GroupMember(group, k);
    if (t >= 0) s.SetThrusterLevel(v, static_cast<std::size_t>(t), level);
  }
}

}  // namespace ostrel_host::levels
