// The result stores that the voltage-clamp and MEA analysis settings files
// carry, linked for every caller that reads or writes those files.
#include <algorithm>
#include <iterator>

#include "analysis/mea/mea_detect.h"
#include "analysis/vc/vc_store.h"
#include "readers/protocol/episodes.h"
#include "settings/analysis_settings.h"

namespace ovn {

void LinkAnalysisStores(int32_t* vcCorrTotal) {
  file_links.mea.thresholds1 = mea.MEAThresholds1;
  file_links.mea.thresholds24 = &mea.MEAThresholds24[0][0];
  file_links.mea.thresholds48 = &mea.MEAThresholds48[0][0];
  VCCorrectionLinks& l = file_links.vc;
  uint8_t* const flags[8] = {vc.VCCorrIhold,     vc.VCCorrIholdLsub, vc.VCCorrImmax,
                             vc.VCCorrImmaxLsub, vc.VCCorrImend,     vc.VCCorrImendLsub,
                             vc.VCCorrIleakhold, vc.VCCorrIleak};
  float* const values[10] = {vc.VCIhold,     vc.VCIholdLsub, vc.VCImaxT, vc.VCImaxTLsub,
                             vc.VCImax,      vc.VCImaxLsub,  vc.VCIend,  vc.VCIendLsub,
                             vc.VCIleakHold, vc.VCIleak};
  std::copy(std::begin(flags), std::end(flags), l.flags);
  std::copy(std::begin(values), std::end(values), l.values);
  l.stepCount = &markers.Level4Count;
  l.corrTotal = vcCorrTotal;
}

}  // namespace ovn
