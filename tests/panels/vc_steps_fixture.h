// The voltage-clamp recording and steps the zoom-panel painter and drag
// tests share.
#pragma once

#include "analysis/vc/vc_store.h"
#include "foundation/stores.h"
#include "readers/protocol/episodes.h"

namespace ovn::paneltest {

// Steps 1..n of 100 ms with 10 ms before and 30 ms after them in step
// windows of `window` s: each peaks at -50 pA 20 ms into its window, ends at
// -20 pA and holds 10 pA (the same with leak subtraction); its leak pulse
// steps from 5 to -5 pA at -80 mV. The y range of every window region is
// -100 .. 100 pA.
inline void SetVCSteps(int n, float window = 0.14f) {
  markers.Level4Count = n;
  markers.MaxMarkerDuration = 0.1f;
  markers.MarkerPre = 0.01f;
  markers.MarkerPost = 0.03f;
  markers.MarkerWindow = window;
  for (int s = 1; s <= n; ++s) {
    markers.VCStepValid[s] = 1;
    markers.MarkerDuration[s] = 0.1f;
    vc.VCImax[s] = vc.VCImaxLsub[s] = -50;
    vc.VCImaxT[s] = vc.VCImaxTLsub[s] = 0.02f;  // sample 200
    vc.VCIend[s] = vc.VCIendLsub[s] = -20;
    vc.VCIhold[s] = vc.VCIholdLsub[s] = 10;
    vc.VCIleak[s] = -5;
    vc.VCIleakHold[s] = 5;
    vc.VCLeakVcmd[s] = -80;
  }
  for (int r = 0; r < kEventWindowSlots; ++r) {
    vc.VCYRangeAll[r][0] = -100;
    vc.VCYRangeAll[r][1] = 100;
  }
}

// A panel fixture `Base` with a voltage-clamp recording of 20,000 samples at
// 0.1 ms loaded, the result store and the stimulus markers fresh.
template <class Base>
class VCPanelTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    ResetVCStore();
    markers = StimMarkerState{};
    this->Recording(4, 20'000);
  }
};

}  // namespace ovn::paneltest
