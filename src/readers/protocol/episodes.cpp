#include "readers/protocol/episodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/settings.h"
#include "foundation/text.h"
#include "readers/formats/abf.h"

namespace ovn {

StimMarkerState markers;

namespace {

// Sample counts from a time over the interval. An absurd interval (1e-320 s,
// 1e308 s) gives quotients far beyond any trace, infinite or 0; the counts
// saturate at kFar, which lies beyond every trace and keeps sums of a few
// counts and positions inside int64_t. NaN gives 0.
constexpr int64_t kFar = int64_t{1} << 48;

int64_t Saturated(double r) {
  if (std::isnan(r)) return 0;
  if (r >= static_cast<double>(kFar)) return kFar;
  if (r <= -static_cast<double>(kFar)) return -kFar;
  return static_cast<int64_t>(r);
}
int64_t FloorSamples(double x) {
  return Saturated(std::floor(x));
}
int64_t RoundSamples(double x) {
  return Saturated(std::floor(x + 0.5));
}

// The edge test of the step detectors: position w is an edge when the trace
// differs by more than T from both the sample `n` and the sample `L` away
// (ahead when searching forwards, behind when searching backwards). A test
// that would need a sample outside the trace finds no edge; so does one with
// a negative distance.
struct EdgeTest {
  const float* x = nullptr;
  int64_t len = 0;
  double T = 0;
  int64_t n = 0;
  int64_t L = 0;

  bool Reaches(int64_t w) const { return w >= 0 && w < len && n >= 0 && L >= 0; }
  bool Forward(int64_t w) const {
    if (!Reaches(w) || std::max(n, L) >= len - w) return false;
    const double xw = x[w];
    return std::fabs(xw - x[w + n]) > T && std::fabs(xw - x[w + L]) > T;
  }
  bool Backward(int64_t w) const {
    if (!Reaches(w) || std::max(n, L) > w) return false;
    const double xw = x[w];
    return std::fabs(xw - x[w - n]) > T && std::fabs(xw - x[w - L]) > T;
  }
};

// Onset-and-end search forwards over positions 0..limit-1: the first edge is
// the onset, w jumps by the skip, and the next edge (tested right after the
// jump) is the end.
bool OnsetEndForward(const EdgeTest& e, int64_t limit, int64_t skip, int64_t& onset, int64_t& end) {
  onset = -1;
  int64_t w = 0;
  while (w < limit) {
    if (e.Forward(w)) {
      if (onset < 0) {
        onset = w;
        w += skip;
      } else {
        end = w;
        return true;
      }
    } else {
      ++w;
    }
  }
  return false;
}

// The mirror image from the last sample down to sample 1: the first edge met
// is the end of the last step, the next one its onset.
bool OnsetEndBackward(const EdgeTest& e, int64_t skip, int64_t& onset, int64_t& end) {
  end = -1;
  int64_t w = e.len - 1;
  while (w >= 1) {
    if (e.Backward(w)) {
      if (end < 0) {
        end = w;
        w -= skip;
      } else {
        onset = w;
        return true;
      }
    } else {
      --w;
    }
  }
  return false;
}

void ClearEpisodeArrays() {
  for (int k = 0; k <= kMaxEpisodes; ++k) {
    rec.EpisodeStart[k] = rec.EpisodeEnd[k] = 0;
    rec.EpisodeStartTime[k] = rec.EpisodeEndTime[k] = 0;
    rec.StepDuration[k] = rec.EpisodeLength[k] = 0;
  }
}

// Start of every detector: cleared arrays, margins from the settings.
void StartDetector() {
  ClearEpisodeArrays();
  rec.PreMargin = cfg.PreMarginSetting;
  rec.PostMargin = cfg.PostMarginSetting;
}

void SetEpisode(int k, int64_t start, int64_t end, double dt) {
  rec.EpisodeStart[k] = static_cast<int32_t>(start);
  rec.EpisodeEnd[k] = static_cast<int32_t>(end);
  rec.EpisodeStartTime[k] = static_cast<float>(static_cast<double>(start) * dt);
  rec.EpisodeEndTime[k] = static_cast<float>(static_cast<double>(end) * dt);
}

// Margin rule A: onset and end are positions within an episode of `length`
// samples.
void MarginRuleA(int64_t onset, int64_t end, int64_t length, double dt) {
  if (static_cast<double>(onset) < std::floor(rec.PreMargin / dt))
    rec.PreMargin = static_cast<float>(static_cast<double>(onset) * dt);
  if (static_cast<double>(end) + std::floor(rec.PostMargin / dt) > static_cast<double>(length))
    rec.PostMargin =
        static_cast<float>(dt * static_cast<double>(length) - dt * static_cast<double>(end));
  rec.SweepWindow =
      static_cast<float>(static_cast<double>(rec.PreMargin) + rec.MaxStepDuration + rec.PostMargin);
}

// Closing rule B of DetectCurrentSteps and DetectSNDSteps.
void ClosingRuleB(double drop, double dt) {
  const int n = rec.EpisodeCount;
  rec.MaxStepDuration = 0;
  if (n < 1) {
    rec.SweepWindow = 0;
    return;
  }
  double maxStep = 0;
  for (int k = 1; k < n; ++k) {
    rec.StepDuration[k] = static_cast<float>(dt * (rec.EpisodeEnd[k] - rec.EpisodeStart[k]));
    rec.EpisodeLength[k] = static_cast<float>(dt * (rec.EpisodeStart[k + 1] - rec.EpisodeStart[k]));
    maxStep = std::max<double>(maxStep, rec.StepDuration[k]);
  }
  rec.StepDuration[n] = static_cast<float>(dt * (rec.EpisodeEnd[n] - rec.EpisodeStart[n]));
  // A single episode has no successor: its length runs to the end of the trace.
  rec.EpisodeLength[n] = n > 1 ? rec.EpisodeLength[n - 1]
                               : static_cast<float>(dt * (rec.TraceLength - rec.EpisodeStart[1]));
  if (n >= 2 && drop * rec.StepDuration[n - 1] > rec.StepDuration[n]) rec.EpisodeCount = n - 1;
  const int last = rec.EpisodeCount;
  maxStep = std::max<double>(maxStep, rec.StepDuration[last]);
  rec.MaxStepDuration = static_cast<float>(maxStep);
  if (static_cast<double>(rec.PreMargin) + rec.MaxStepDuration + rec.PostMargin >
      rec.EpisodeLength[last])
    rec.PostMargin = static_cast<float>(static_cast<double>(rec.EpisodeLength[last]) -
                                        rec.PreMargin - rec.MaxStepDuration);
  rec.SweepWindow =
      static_cast<float>(static_cast<double>(rec.PreMargin) + rec.MaxStepDuration + rec.PostMargin);
}

// Copies x[s .. s + c - 1] into dst; positions before the trace take the
// first sample, positions after it the last one.
void CopyWindow(float* dst, const float* x, int64_t len, int64_t s, int64_t c) {
  if (c <= 0 || len <= 0) return;
  const int64_t a = std::clamp<int64_t>(s, 0, len);      // first copied source index
  const int64_t b = std::clamp<int64_t>(s + c, 0, len);  // one past the last
  int64_t i = 0;
  for (; i < c && s + i < 0; ++i) dst[i] = x[0];
  if (b > a) {
    std::memcpy(dst + i, x + a, static_cast<size_t>(b - a) * sizeof(float));
    i += b - a;
  }
  for (; i < c; ++i) dst[i] = x[len - 1];
}

}  // namespace

void SplitABFEpisodes(const ABFHeader& h) {
  SplitEpisodes(h.ActualEpisodes, h.SamplesPerEpisode, h.ADCChannels);
}

void SplitEpisodes(int32_t actualEpisodes, int32_t samplesPerEpisode, int32_t channels) {
  StartDetector();
  rec.EpisodeCount = 0;
  rec.SweepWindow = 0;
  rec.MaxStepDuration = 0;
  const double dt = rec.SampleInterval;
  if (channels < 1 || !(dt > 0) || !rec.ImTrace || rec.TraceLength < 1) return;
  const int64_t m = samplesPerEpisode / channels;
  if (m < 1) return;

  EdgeTest e{
      rec.ImTrace, rec.TraceLength, 50, 2, FloorSamples(0.002 / dt),
  };
  const int64_t skip = RoundSamples(0.01 / dt);
  int64_t d = 0, c = 0, a = 0, b = 0;
  if (!OnsetEndForward(e, e.len, skip, d, c)) {
    e.T = 10;
    if (!OnsetEndForward(e, e.len, skip, d, c)) return;
  }
  e.T = 50;
  if (!OnsetEndBackward(e, skip, b, a)) {
    e.T = 10;
    if (!OnsetEndBackward(e, skip, b, a)) return;
  }
  d %= m;
  c %= m;
  a %= m;
  b %= m;
  int64_t onset = d, end = c;
  if (static_cast<double>(a - b) > 1.5 * static_cast<double>(c - d)) {
    onset = b;
    end = a;
  }
  if (onset >= end) return;  // a step across an episode boundary
  const int count = std::clamp(actualEpisodes, 0, kMaxEpisodes);
  int valid = 0;
  for (int k = 1; k <= count; ++k) {
    const int64_t s = onset + (k - 1) * m;
    const int64_t t = end + (k - 1) * m;
    if (t >= rec.TraceLength) break;  // episodes beyond a short trace
    SetEpisode(k, s, t, dt);
    rec.StepDuration[k] = static_cast<float>(dt * static_cast<double>(t - s));
    rec.EpisodeLength[k] = static_cast<float>(dt * static_cast<double>(m));
    valid = k;
  }
  rec.EpisodeCount = valid;
  if (valid < 1) return;
  rec.MaxStepDuration = rec.StepDuration[1];
  MarginRuleA(onset, end, m, dt);
}

void DetectATFSteps() {
  StartDetector();
  const double dt = rec.SampleInterval;
  if (rec.EpisodeCount > kMaxEpisodes) rec.EpisodeCount = kMaxEpisodes;
  if (rec.EpisodeCount < 1 || !(dt > 0) || !rec.ImTrace || rec.TraceLength < 1) return;
  const int64_t p = rec.TraceLength / rec.EpisodeCount;
  const int64_t skip = RoundSamples(0.01 / dt);
  // Protocols often start at 0 pA: when an episode holds no onset and end,
  // the next one is searched with the same rule; the first episode with a
  // step gives the step window of every episode.
  int64_t t = 0, o = 0;
  bool found = false;
  for (int k = 1; k <= rec.EpisodeCount && !found; ++k) {
    const int64_t base = (k - 1) * p;
    EdgeTest e{rec.ImTrace + base, rec.TraceLength - base, 40, 2, FloorSamples(0.002 / dt)};
    found = OnsetEndForward(e, p, skip, t, o);
    if (!found) {
      e.T = 6;
      found = OnsetEndForward(e, p, skip, t, o);
    }
  }
  if (!found) return;
  for (int k = 1; k <= rec.EpisodeCount; ++k) {
    const int64_t s = t + (k - 1) * p;
    const int64_t f = o + (k - 1) * p;
    SetEpisode(k, s, f, dt);
    rec.StepDuration[k] = static_cast<float>(dt * static_cast<double>(f - s));
    rec.EpisodeLength[k] = static_cast<float>(dt * static_cast<double>(p));
  }
  rec.MaxStepDuration = rec.StepDuration[1];
  MarginRuleA(t, o, p, dt);
}

namespace {

// The start of the current-step detectors: no episodes yet; false when the
// current trace cannot be searched.
bool StartStepSearch() {
  StartDetector();
  rec.EpisodeCount = 0;
  rec.MaxStepDuration = 0;
  rec.SweepWindow = 0;
  return rec.SampleInterval > 0 && rec.ImTrace && rec.TraceLength >= 2;
}

}  // namespace

void DetectCurrentSteps() {
  if (!StartStepSearch()) return;
  const double dt = rec.SampleInterval;
  const float* x = rec.ImTrace;
  const int64_t len = rec.TraceLength;

  // Noise of the first 20 ms.
  int64_t n = std::clamp<int64_t>(RoundSamples(0.02 / dt), 5, 1000);
  n = std::min(n, len);
  double sum = 0;
  for (int64_t i = 0; i < n; ++i) sum += x[i];
  const double mean = sum / static_cast<double>(n);
  double ss = 0;
  for (int64_t i = 0; i < n; ++i) ss += (x[i] - mean) * (x[i] - mean);
  const double sd = std::sqrt(ss / static_cast<double>(n - 1));
  const double T = std::clamp(25.0 * sd, 3.0, 100.0);

  // Edge list, edges 1..count.
  constexpr int kMaxEdges = 640;
  static int64_t edges[kMaxEdges + 1];
  const int64_t g = RoundSamples(0.01 / dt);
  EdgeTest e{x, len, T, 2, g};
  int count = 0;
  for (int64_t o = 0; o < len && count < kMaxEdges; ++o) {
    if (e.Forward(o)) {
      edges[++count] = o;
      o += g;
    }
  }
  if (count < 3) return;

  const int64_t s = edges[2] - edges[1];
  const int64_t P = edges[3] - edges[1];
  SetEpisode(1, edges[1], edges[2], dt);
  for (int k = 2; k <= kMaxEpisodes && rec.EpisodeEnd[k - 1] < len; ++k) {
    const int64_t start = edges[1] + (k - 1) * P;
    const int64_t end = start + s;
    if (end > INT32_MAX) break;
    SetEpisode(k, start, end, dt);
  }

  // Snap the extrapolated positions to listed edges within 20 ms.
  const int64_t B = 2 * g;
  int v = 1;
  int passed = 0;
  for (int k = 1; k <= kMaxEpisodes && rec.EpisodeEnd[k] > 0 && rec.EpisodeEnd[k] < len; ++k) {
    while (v < count && edges[v] < rec.EpisodeStart[k] - B) ++v;
    if (v <= count && std::llabs(rec.EpisodeStart[k] - edges[v]) <= B) {
      rec.EpisodeStart[k] = static_cast<int32_t>(edges[v]);
      rec.EpisodeStartTime[k] = static_cast<float>(static_cast<double>(edges[v]) * dt);
      ++v;
    }
    while (v < count && edges[v] < rec.EpisodeEnd[k] - B) ++v;
    if (v <= count && std::llabs(rec.EpisodeEnd[k] - edges[v]) <= B) {
      rec.EpisodeEnd[k] = static_cast<int32_t>(edges[v]);
      rec.EpisodeEndTime[k] = static_cast<float>(static_cast<double>(edges[v]) * dt);
      ++v;
    }
    passed = k;
  }
  rec.EpisodeCount = passed;
  ClosingRuleB(0.8, dt);
}

void DetectTableSteps() {
  DetectCurrentSteps();
}

void DetectSNDSteps() {
  if (!StartStepSearch()) return;
  const double dt = rec.SampleInterval;
  const float* x = rec.ImTrace;
  const int64_t len = rec.TraceLength;

  const int64_t L = FloorSamples(0.002 / dt + 0.1);
  const int64_t skip = FloorSamples(0.01 / dt + 0.1);
  EdgeTest e{x, len, 4, 1, L};
  int count = 0;
  bool onsetPending = false, endPending = false;
  int64_t f = 0, en = 0;
  for (int64_t h = 0; h < len && count < kMaxEpisodes - 1; ++h) {
    if (!onsetPending) {
      if (e.Forward(h)) {
        f = h;
        onsetPending = true;
        h += skip;
      }
    }
    // The end is tested at the current h, right after an onset's jump too.
    if (onsetPending && !endPending) {
      if (e.Forward(h)) {
        en = h;
        endPending = true;
        h += skip;
      }
    }
    if (onsetPending && endPending) {
      // f + L and en - L lie inside the trace: both edge tests looked that far.
      const int64_t fa = std::min(f + L, len - 1);
      const int64_t eb = std::max<int64_t>(en - L, 0);
      if (std::fabs(static_cast<double>(x[fa]) - x[eb]) < 0.1) {
        ++count;
        SetEpisode(count, f, en, dt);
        onsetPending = endPending = false;
        h += skip;
      }
    }
  }

  // Fill gaps of more than 1.9 periods, one episode per pass.
  if (count > 2) {
    const int64_t P = std::min<int64_t>(rec.EpisodeStart[count] - rec.EpisodeStart[count - 1],
                                        rec.EpisodeStart[2] - rec.EpisodeStart[1]);
    for (int j = 1; j < count; ++j) {
      if (static_cast<double>(rec.EpisodeStart[j + 1] - rec.EpisodeStart[j]) > 1.9 * P) {
        const int64_t ns = rec.EpisodeStart[j] + P;
        const int64_t ne = rec.EpisodeEnd[j] + P;
        const int top = std::min(count, kMaxEpisodes - 1);  // episodes moved past 320 drop
        for (int k = top; k >= j + 1; --k) {
          rec.EpisodeStart[k + 1] = rec.EpisodeStart[k];
          rec.EpisodeEnd[k + 1] = rec.EpisodeEnd[k];
          rec.EpisodeStartTime[k + 1] = rec.EpisodeStartTime[k];
          rec.EpisodeEndTime[k + 1] = rec.EpisodeEndTime[k];
        }
        SetEpisode(j + 1, ns, ne, dt);
        count = std::min(count + 1, kMaxEpisodes);
      }
    }
  }
  rec.EpisodeCount = std::min(count, kMaxEpisodes);
  ClosingRuleB(0.9, dt);
}

bool EpisodeTableUsable() {
  if (rec.EpisodeCount < 1 || rec.EpisodeCount > kMaxEpisodes || !(rec.MaxStepDuration > 0))
    return false;
  for (int k = 1; k <= rec.EpisodeCount; ++k) {
    if (rec.EpisodeStart[k] < 0 || rec.EpisodeStart[k] >= rec.EpisodeEnd[k] ||
        rec.EpisodeEnd[k] >= rec.TraceLength)
      return false;
  }
  return true;
}

bool BuildSweeps() {
  rec.DataLoaded = 0;
  std::fill(std::begin(rec.SweepPresent), std::end(rec.SweepPresent), uint8_t{0});
  if (!EpisodeTableUsable() || !(rec.SampleInterval > 0)) return false;
  const bool withCurrent = rec.StepsFromHeader == 0;
  const int vm = rec.VmChannel[0];
  const int im = rec.ImChannel[0];
  if (!rec.VmTrace || !SweepData(vm, 1)) return false;
  if (withCurrent && (!rec.ImTrace || !SweepData(im, 1))) return false;

  const double dt = rec.SampleInterval;
  const int64_t pre = RoundSamples(rec.PreMargin / dt);
  const int64_t w = RoundSamples(rec.SweepWindow / dt);
  const int64_t c = std::clamp<int64_t>(w + 1, 1, kSweepSamples);
  const int64_t len = rec.TraceLength;
  for (int k = 1; k <= rec.EpisodeCount; ++k) {
    const int64_t s = rec.EpisodeStart[k] - pre;
    CopyWindow(SweepData(vm, k), rec.VmTrace, len, s, c);
    if (withCurrent) CopyWindow(SweepData(im, k), rec.ImTrace, len, s, c);
    rec.SweepPresent[k] = 1;
  }
  rec.DataLoaded = 1;
  return true;
}

void DetectStimMarkers() {
  markers = StimMarkerState{};
  const double dt = rec.SampleInterval;
  const float* x = rec.StimTrace;
  const int64_t len = rec.TraceLength;
  if (!x || !(dt > 0) || len < 3) return;
  const int64_t skip = RoundSamples(0.005 / dt);
  auto near = [](double v, double level) { return std::fabs(v - level) < 0.1; };
  // Each test needs x[b - 1] and x[b + 2] inside the trace.
  auto inside = [&](int64_t b) { return b >= 1 && b + 2 < len; };
  int& n3 = markers.Level3Count;
  int& n4 = markers.Level4Count;
  for (int64_t b = 1; b < len && n4 < kMaxEpisodes; ++b) {
    // A sample below 1 V starts nothing, but it may end an event: a clean
    // digital marker drops straight from 3 or 4 V to 0 V. The start tests
    // need x[b] near 3 or 4 V, so they cannot fire on it.
    if (inside(b) && n3 < kMaxEpisodes && x[b - 1] < 2.9f && near(x[b], 3) && near(x[b + 2], 3)) {
      markers.Level3Start[++n3] = static_cast<int32_t>(b);
      b += skip;
    }
    if (inside(b) && n3 > 0 && near(x[b - 1], 3) && x[b] < 2.9f && x[b + 2] < 2.9f) {
      markers.Level3End[n3] = static_cast<int32_t>(b);
      b += skip;
    }
    if (inside(b) && x[b - 1] < 3.9f && near(x[b], 4) && near(x[b + 2], 4)) {
      markers.Level4Start[++n4] = static_cast<int32_t>(b);
      b += skip;
    }
    if (inside(b) && n4 < kMaxEpisodes && x[b - 1] > 4.1f && near(x[b], 4) && near(x[b + 2], 4)) {
      markers.Level4Start[++n4] = static_cast<int32_t>(b);
      b += skip;
    }
    if (inside(b) && n4 > 0 && near(x[b - 1], 4) && x[b] < 3.9f && x[b + 2] < 3.9f) {
      markers.Level4End[n4] = static_cast<int32_t>(b);
      b += skip;
    }
  }
  if (n4 > 0 && markers.Level4End[n4] == 0) {
    markers.Level4Start[n4] = 0;
    --n4;
  }
  if (n3 > 0 && markers.Level3End[n3] == 0) {
    markers.Level3Start[n3] = 0;
    --n3;
  }
  double maxDur = 0;
  for (int k = 1; k <= n4; ++k) {
    markers.MarkerStartTime[k] = static_cast<float>(markers.Level4Start[k] * dt);
    markers.MarkerEndTime[k] = static_cast<float>(markers.Level4End[k] * dt);
    markers.MarkerDuration[k] =
        static_cast<float>(dt * (markers.Level4End[k] - markers.Level4Start[k]));
    maxDur = std::max<double>(maxDur, markers.MarkerDuration[k]);
  }
  markers.MaxMarkerDuration = static_cast<float>(maxDur);
  markers.MarkerPre = static_cast<float>(0.1 * markers.MaxMarkerDuration);
  markers.MarkerPost = static_cast<float>(0.3 * markers.MaxMarkerDuration);
  markers.MarkerWindow = static_cast<float>(static_cast<double>(markers.MarkerPre) +
                                            markers.MaxMarkerDuration + markers.MarkerPost);
}

bool BuildEventSweeps() {
  rec.DataLoaded = 0;
  std::fill(std::begin(markers.VCStepValid), std::end(markers.VCStepValid), uint8_t{0});
  const double dt = rec.SampleInterval;
  if (!rec.ImTrace || !rec.VmTrace || !(dt > 0) || !EventWindowData(0, 1)) return false;
  const int64_t pre = FloorSamples(markers.MarkerPre / dt);
  const int64_t w = FloorSamples(markers.MarkerWindow / dt);
  const int64_t c = std::clamp<int64_t>(w + 1, 1, kEventWindowSamples);
  const int64_t len = rec.TraceLength;
  const int n4 = std::min(markers.Level4Count, kMaxEpisodes);
  for (int k = 1; k <= n4; ++k) {
    const int64_t s = markers.Level4Start[k] - pre;
    CopyWindow(EventWindowData(0, k), rec.ImTrace, len, s, c);
    CopyWindow(EventWindowData(4, k), rec.ImTrace, len, s, c);
    CopyWindow(EventWindowData(1, k), rec.VmTrace, len, s, c);
    if (k <= markers.Level3Count) {
      const int64_t s3 = markers.Level3Start[k] - pre;
      CopyWindow(EventWindowData(2, k), rec.ImTrace, len, s3, c);
      CopyWindow(EventWindowData(5, k), rec.ImTrace, len, s3, c);
      CopyWindow(EventWindowData(3, k), rec.VmTrace, len, s3, c);
    }
    markers.VCStepValid[k] = 1;
  }
  rec.DataLoaded = 1;
  return true;
}

}  // namespace ovn
