// Scenario state (host context: scenario load and save).
//
// The module owns one item of the vessel's block, "GEAR STATUS PROPORTION".
// Every other line is the host's: handed back to it on load, and written by it
// first on save.
#include "module/ostrel_vessel.h"
#include "scenario/gear_line.h"

namespace {

constexpr char kGearKey[] = "GEAR";
constexpr std::size_t kGearKeyLength = sizeof(kGearKey) - 1;

}  // namespace

// Lines come in file order; a gear line may stand anywhere and the last one
// decides. The stored status is taken as read, without the ground check of a
// request, so a gear saved while moving goes on moving.
void OstrelVessel::LoadState(ScenarioFileHandle scn, StatusHandle status) {
  char* line = nullptr;
  while (oapiReadScenario_nextline(scn, line)) {
    if (ostrel::EqualIgnoringCase(line, kGearKey, kGearKeyLength)) {
      std::int32_t read_status = gear_status;
      ostrel::ReadGearValue(line + kGearKeyLength, read_status, gear_proportion);
      gear_status = static_cast<GearStatus>(read_status);
      ApplyGearContact(gear_proportion);
    } else {
      ParseScenarioLineEx(line, status);
    }
  }
  SetAnimation(anim_gear, gear_proportion);
  SetAnimation(anim_spin, spin_proportion);
}

// The gear line is written on every save, moving states included.
void OstrelVessel::SaveState(ScenarioFileHandle scn) {
  SaveDefaultState(scn);
  char value[ostrel::kGearValueSize];
  ostrel::WriteGearValue(value, gear_status, gear_proportion);
  oapiWriteScenario_string(scn, kGearKey, value);
}
