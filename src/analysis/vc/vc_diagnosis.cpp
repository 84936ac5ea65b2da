/*
 * Writes the voltage-clamp diagnosis text from the step and leak-pulse counts and from VCVhold,
 * VCHoldVaries and VCLeakR, which CalcVCLevels and CalcVCLeak fill, so those must run first.
 */
#include "analysis/vc/vc_diagnosis.h"

#include "analysis/common/diagnosis_lines.h"
#include "analysis/vc/vc_store.h"
#include "foundation/text.h"
#include "readers/protocol/episodes.h"

namespace ovn {

namespace {

std::string Potential(float v) {
  return TrimLeadingBlanks(FormatFixed(v, 6, 1));
}

bool OutsideHolding(float v) {
  // The bounds themselves count as normal: -120 and 0 mV give no warning.
  return v < -120 || v > 0;
}

}  // namespace

void MakeVCDiagnosis(std::string& text) {
  text.clear();
  const DiagnosisLines line{text};
  const int n4 = VCStepCount();
  line(markers.Level4Count >= 10 ? kDiagnosisNote : kDiagnosisWarn,
       " Number of voltage command steps: " + std::to_string(markers.Level4Count));
  if (markers.Level3Count == 0) line(kDiagnosisWarn, " No leakage steps found.");
  const float first = vc.VCVhold[1];
  // With no steps index 1 is read twice, so first and last coincide.
  const float last = vc.VCVhold[n4 >= 1 ? n4 : 1];
  if (vc.VCHoldVaries) {
    line(OutsideHolding(first) || OutsideHolding(last) ? kDiagnosisWarn : kDiagnosisNote,
         " Holding potential: from " + Potential(first) + " to " + Potential(last) + " mV");
  } else {
    line(OutsideHolding(first) ? kDiagnosisWarn : kDiagnosisNote,
         " Holding potential: " + Potential(first) + " mV");
  }
  // Only the leak pulses paired with a test step were measured.
  const int n = VCLeakCount();
  if (n > 4) {
    // Pulse 1 is left out of the early pair. Early 200 and late 150 MOhm warn, as 200 > 1.3 x 150
    // = 195.
    const double early = static_cast<double>(vc.VCLeakR[2]) + vc.VCLeakR[3];
    const double late = static_cast<double>(vc.VCLeakR[n - 1]) + vc.VCLeakR[n];
    if (early > 1.3 * late || late > 1.3 * early)
      line(kDiagnosisWarn, " Leakage resistance appears drifting.");
  }
}

}  // namespace ovn
