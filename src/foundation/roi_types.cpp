/*
 * Maps ROI type t to AcuteTreatNames[t + 1], or to empty when out of range.
 */
#include "foundation/roi_types.h"

#include "foundation/settings.h"

namespace ovn {

std::string RoiTypeName(int type) {
  const int index = type + 1;
  if (type < 1 || index > cfg.AcuteTreatCount || index > kMaxAcuteTreatments) return {};
  return cfg.AcuteTreatNames[index];
}

}  // namespace ovn
