// Reading a vessel's record through its public description.
#include "headless/vessel_view.h"

#include <stdexcept>

#include "headless/vessel_record.h"

namespace headless {

const std::string& VesselView::Name() const { return v_->name(); }
std::size_t VesselView::TankCount() const { return v_->TankCount(); }
std::size_t VesselView::ThrusterCount() const { return v_->ThrusterCount(); }
std::size_t VesselView::GroupCount() const { return v_->GroupCount(); }
std::size_t VesselView::AnimationCount() const { return v_->AnimationCount(); }

double VesselView::TankMass(std::size_t index) const { return v_->TankMass(index); }
double VesselView::TankCapacity(std::size_t index) const {
  if (index >= v_->cold->tanks.size()) throw std::out_of_range("no tank");
  return v_->cold->tanks[index].max_mass;
}
double VesselView::ThrusterLevel(std::size_t index) const { return v_->ThrusterLevel(index); }
double VesselView::GroupLevel(std::size_t index) const { return v_->GroupLevel(index); }
int VesselView::GroupType(std::size_t index) const {
  if (index >= v_->cold->groups.size()) throw std::out_of_range("no group");
  return v_->cold->groups[index].type;
}
const double* VesselView::GroupLevelOfType(int type) const { return v_->GroupLevelOfType(type); }
double VesselView::AnimationState(std::size_t index) const { return v_->AnimationState(index); }

bool VesselView::GroundContact() const { return v_->ground_contact; }
int VesselView::AttitudeMode() const { return v_->attitude_mode; }
bool VesselView::AttitudeLock() const { return v_->attitude_lock; }
const ContactParameters& VesselView::Contact() const { return v_->cold->contact; }

}  // namespace headless
