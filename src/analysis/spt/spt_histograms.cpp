/*
 * Counts interval and symbol histograms of a series into float arrays supplied by the caller. Each
 * routine clears its used cells, filters values with Usable, maps them to bins with BinOf, and
 * tracks the largest count in a reserved cell. The Calc* wrappers read the current train and
 * settings, convert the ISI bin from ms to s, and write either into `ev` or into joint cells that
 * may be absent. Symbol words are built as sliding bit registers, with a parallel register that
 * marks differences reading a spanning interval.
 */
#include "analysis/spt/spt_histograms.h"

#include <algorithm>
#include <cmath>

#include "analysis/spt/spt_store.h"
#include "foundation/tables.h"
#include "foundation/to_int.h"
#include "foundation/view_state.h"

namespace ovn {

namespace {

// floor(x + 0.001) as a bin index, or -1 for a value that is no bin.
int64_t BinOf(double x) {
  // The 0.001 absorbs division error just below an edge: 2.9996 lands in bin 3. A negative, NaN or
  // huge value gives -1.
  const double k = std::floor(x + 0.001);
  return k >= 0 && k < 1e9 ? static_cast<int64_t>(k) : -1;
}

int32_t BinCount(double ratio, double rounding) {
  // A NaN or non-positive ratio gives 0 bins. Example: max 0.5 s and bin 0.001 s give 500 bins.
  if (!(ratio > 0)) return 0;
  return ClampToInt32(std::floor(ratio + rounding), 0, kHistMaxBins, 0);
}

bool Usable(float v, float max) {
  // Zero is rejected too, which drops the 0 marks of intervals that span ignored sections.
  return v != 0 && v <= max && std::isfinite(v);
}

void Cumulate(float* out, int32_t nb) {
  if (nb <= 0) return;
  // The cell after the last one repeats the total, so cell 4,096 + nb holds the overall count.
  // Example: counts 2, 0, 3 give 2, 2, 5 and then 5.
  out[kISIHistCumulative] = out[0];
  for (int32_t j = 1; j < nb; ++j)
    out[kISIHistCumulative + j] =
        static_cast<float>(static_cast<double>(out[j]) + out[kISIHistCumulative + j - 1]);
  out[kISIHistCumulative + nb] = out[kISIHistCumulative + nb - 1];
}

void ClearOneD(float* out, int32_t nb) {
  std::fill(out, out + nb + 1, 0.0f);
  std::fill(out + kISIHistCumulative, out + kISIHistCumulative + nb + 1, 0.0f);
}

void ClearJoint(float* out, int32_t nb) {
  // Rows 0 .. nb and columns 0 .. nb, so the maximum cell at row nb, column nb is cleared as well.
  for (int64_t r = 0; r <= nb; ++r)
    std::fill(out + r * kJointRowLength, out + r * kJointRowLength + nb + 1, 0.0f);
}

int32_t LastIndex(int32_t last, int32_t count) {
  // Called with count - lag by the joint routines so that values[i + lag] stays in range.
  return std::min(last, count - 1);
}

// 1 when difference k compares an interval that spans an ignored section (0
// in `intervals`) with its neighbour; never without `intervals`.
uint32_t Spanning(const float* intervals, int32_t k) {
  return intervals && (intervals[k] == 0 || intervals[k + 1] == 0) ? 1u : 0u;
}

}  // namespace

void ISIHistogram(const float* values, int32_t count, int32_t first, int32_t last, float* out,
                  float max, float bin) {
  const int32_t nb = BinCount(static_cast<double>(max) / bin, 0.01);
  ClearOneD(out, nb);
  if (nb <= 0) return;
  first = std::max(first, 0);
  for (int32_t i = first; i <= LastIndex(last, count); ++i) {
    const float v = values[i];
    if (!Usable(v, max)) continue;
    const int64_t k = BinOf(static_cast<double>(v) / bin);
    if (k < 0 || k >= nb) continue;
    out[k] += 1;
    out[nb] = std::max(out[nb], out[k]);
  }
  Cumulate(out, nb);
}

void ISIHistogramParzen(const float* values, int32_t count, int32_t first, int32_t last, float* out,
                        float max, float bin, int kernelRow) {
  // Sub-bins of 0.4 bin. t = 100 / bin turns a distance in seconds into kernel steps, 100 per bin
  // and so 40 per sub-bin. The ten sub-bins j0 - 4 .. j0 + 5 then span kernel indices from about
  // -200 to +200.
  const float g = static_cast<float>(bin * 0.4);
  const int32_t nb = BinCount(static_cast<double>(max) / g, 0.001);
  ClearOneD(out, nb);
  if (nb <= 0) return;
  const float* K = tables.KernelTable[std::clamp(kernelRow, 1, kKernelRows)];
  const float t = static_cast<float>(100.0 / bin);
  first = std::max(first, 0);
  for (int32_t i = first; i <= LastIndex(last, count); ++i) {
    const float v = values[i];
    if (!Usable(v, max)) continue;
    const int64_t j0 = BinOf(static_cast<double>(v) / g);
    if (j0 < 0) continue;
    for (int64_t j = std::max<int64_t>(j0 - 4, 0); j <= j0 + 5 && j < nb; ++j) {
      // Example: bin 0.01, v 0.0123 gives g 0.004 and j0 3. For j = 3, 10,000 × (0.012 - 0.0123) =
      // -3, which reads kernel entry 197.
      const double w = std::floor(t * (j * static_cast<double>(g) - v) + 0.001);
      const int k = ClampToInt32(w, -200, 200, -200) + 200;
      out[j] = static_cast<float>(static_cast<double>(out[j]) + K[k]);
    }
  }
  // The maximum is taken only after every value has been spread.
  for (int32_t j = 0; j < nb; ++j) out[nb] = std::max(out[nb], out[j]);
  Cumulate(out, nb);
}

void JointISIHistogram(const float* values, int32_t count, int32_t first, int32_t last, float* out,
                       float max, float bin, int32_t lag) {
  const int32_t nb = BinCount(static_cast<double>(max) / bin, 0.001);
  ClearJoint(out, nb);
  if (nb <= 0 || lag < 1) return;
  // `top` is the maximum cell at row nb, column nb, updated with each count.
  float& top = out[static_cast<int64_t>(nb) * kJointRowLength + nb];
  for (int32_t i = std::max(first, 0); i <= LastIndex(last, count - lag); ++i) {
    const float x = values[i], y = values[i + lag];
    if (!Usable(x, max) || !Usable(y, max)) continue;
    const int64_t r = BinOf(static_cast<double>(x) / bin), c = BinOf(static_cast<double>(y) / bin);
    if (r < 0 || c < 0 || r >= nb || c >= nb) continue;
    float& cell = out[r * kJointRowLength + c];
    cell += 1;
    top = std::max(top, cell);
  }
}

void JointISIHistogramParzen(const float* values, int32_t count, int32_t first, int32_t last,
                             float* out, float max, float bin, int32_t lag) {
  const float g = static_cast<float>(bin * 0.4);
  const int32_t nb = BinCount(static_cast<double>(max) / g, 0.001);
  ClearJoint(out, nb);
  if (nb <= 0 || lag < 1) return;
  const float t = static_cast<float>(100.0 / bin);
  float& top = out[static_cast<int64_t>(nb) * kJointRowLength + nb];
  auto step = [&](int64_t j, float v) {
    const double w = std::floor(t * (j * static_cast<double>(g) - v) + 0.001);
    return ClampToInt32(w, -200, 200, -200) + 200;
  };
  for (int32_t i = std::max(first, 0); i <= LastIndex(last, count - lag); ++i) {
    const float x = values[i], y = values[i + lag];
    if (!Usable(x, max) || !Usable(y, max)) continue;
    const int64_t m = BinOf(static_cast<double>(x) / g), j0 = BinOf(static_cast<double>(y) / g);
    if (m < 0 || j0 < 0) continue;
    for (int64_t j = std::max<int64_t>(j0 - 4, 0); j <= j0 + 5 && j < nb; ++j) {
      const int wc = step(j, y);
      for (int64_t k = std::max<int64_t>(m - 4, 0); k <= m + 5 && k < nb; ++k) {
        float& cell = out[k * kJointRowLength + j];
        // Row k follows x and column j follows y; each table entry is indexed by the kernel steps
        // of x and of y.
        cell = static_cast<float>(static_cast<double>(cell) + tables.Gauss2DTable[step(k, x)][wc]);
        top = std::max(top, cell);
      }
    }
  }
}

int32_t SymbolHistogram(const float* diffs, const float* intervals, int32_t count, int32_t first,
                        int32_t last, float* out, int bits) {
  bits = std::clamp(bits, 2, 9);
  const int32_t words = 1 << bits;
  const uint32_t mask = static_cast<uint32_t>(words - 1);
  std::fill(out, out + words + 1, 0.0f);
  std::fill(out + kISIHistCumulative, out + kISIHistCumulative + words + 1, 0.0f);
  first = std::max(first, 0);
  // The first word needs diffs[first .. first + bits - 1]; otherwise nothing is counted and 0 is
  // returned.
  if (first + bits - 1 > count - 1) return 0;
  // `gaps` holds a 1 for each difference of the word that spans a section.
  uint32_t word = 0, gaps = 0;
  for (int32_t i = first; i < first + bits; ++i) {
    // Example: bits 3 and differences +, -, + give word 101 = 5.
    word = (word << 1) | (diffs[i] > 0 ? 1u : 0u);
    gaps = (gaps << 1) | Spanning(intervals, i);
  }
  int32_t n = 0;
  if (gaps == 0) {
    out[word] += 1;
    n = 1;
  }
  for (int32_t k = first + bits; k <= std::min(last - 1, count - 1); ++k) {
    // The mask drops the oldest bit. A spanning difference stays in `gaps` for `bits` shifts, so
    // every word that contains it is skipped.
    word = ((word << 1) & mask) | (diffs[k] > 0 ? 1u : 0u);
    gaps = ((gaps << 1) & mask) | Spanning(intervals, k);
    if (gaps != 0) continue;
    out[word] += 1;
    out[words] = std::max(out[words], out[word]);
    ++n;
  }
  return n;
}

void JointSymbolHistogram(const float* diffs, const float* intervals, int32_t count, int32_t first,
                          int32_t last, float* out, int bits) {
  bits = std::clamp(bits, 2, 9);
  const int64_t g = int64_t{1} << bits;
  const uint32_t mask = static_cast<uint32_t>(g - 1);
  ClearJoint(out, static_cast<int32_t>(g));
  first = std::max(first, 0);
  if (first + bits > count - 1) return;
  uint32_t w1 = 0, w2 = 0, gaps1 = 0, gaps2 = 0;
  for (int32_t i = first; i < first + bits; ++i) {
    w1 = (w1 << 1) | (diffs[i] > 0 ? 1u : 0u);
    w2 = (w2 << 1) | (diffs[i + 1] > 0 ? 1u : 0u);
    gaps1 = (gaps1 << 1) | Spanning(intervals, i);
    gaps2 = (gaps2 << 1) | Spanning(intervals, i + 1);
  }
  if ((gaps1 | gaps2) == 0) out[w1 * int64_t{kJointRowLength} + w2] += 1;
  float& top = out[g * kJointRowLength + g];
  // w1 shifts in diffs[k] and w2 shifts in diffs[k + bits]. The loop ends when k reaches last - 1
  // or when k + bits would pass count - 1.
  for (int32_t k = first + bits; k < last - 1 && k + bits <= count - 1; ++k) {
    w1 = ((w1 << 1) & mask) | (diffs[k] > 0 ? 1u : 0u);
    w2 = ((w2 << 1) & mask) | (diffs[k + bits] > 0 ? 1u : 0u);
    gaps1 = ((gaps1 << 1) & mask) | Spanning(intervals, k);
    gaps2 = ((gaps2 << 1) & mask) | Spanning(intervals, k + bits);
    if ((gaps1 | gaps2) != 0) continue;
    float& cell = out[w1 * int64_t{kJointRowLength} + w2];
    cell += 1;
    top = std::max(top, cell);
  }
}

float SymbolEntropy(const float* hist, int32_t words, int bits) {
  bits = std::clamp(bits, 2, 9);
  // `words` comes from the caller, for example SymbolHistogram's return value, rather than from
  // summing `hist`.
  if (words <= 5) return 0;
  double h = 0;
  for (int32_t w = 0; w < (1 << bits); ++w) {
    if (hist[w] <= 0) continue;
    const double p = hist[w] / words;
    h -= p * std::log2(p);
  }
  // Dividing by bits scales the result to 0 .. 1. Example: bits 2 and counts 5, 5, 5, 5 give p
  // 0.25, H 2 and then 1.
  return static_cast<float>(h / bits);
}

namespace {

int32_t Intervals() {
  // n spikes give n - 1 intervals and n - 2 differences; a count below 2 or 3 gives 0.
  return std::max(std::clamp(ev.SpikeCount, 0, kEventCapacity) - 1, 0);
}
int32_t Differences() {
  return std::max(std::clamp(ev.SpikeCount, 0, kEventCapacity) - 2, 0);
}
// While sections are ignored, an interval that spans one is 0 in ISISeries.
const float* SpanMarks() {
  return view.IgnoredCount > 0 ? ev.ISISeries : nullptr;
}

}  // namespace

void CalcISIHist(int32_t first, int32_t last) {
  const SpTAnalysisSettings s = SpTSettingsInRange(cfg);
  // BinISIH is scaled by 0.001 into the seconds the routines take.
  ISIHistogram(ev.ISISeries, Intervals(), first, last, ev.ISIHist, s.MaxISIH,
               static_cast<float>(s.BinISIH * 0.001));
}

void CalcISIHistParzen(int32_t first, int32_t last) {
  const SpTAnalysisSettings s = SpTSettingsInRange(cfg);
  ISIHistogramParzen(ev.ISISeries, Intervals(), first, last, ev.ISIHist, s.MaxISIH,
                     static_cast<float>(s.BinISIH * 0.001), 1);
}

namespace {

// The joint ISI histogram of the train's intervals first..last at lag 1,
// counted by `histogram` into the joint cells (when they exist).
void CalcJoint(int32_t first, int32_t last,
               void (*histogram)(const float*, int32_t, int32_t, int32_t, float*, float, float,
                                 int32_t)) {
  float* out = JointISIHistCells();
  // Without joint cells nothing is computed.
  if (!out) return;
  const SpTAnalysisSettings s = SpTSettingsInRange(cfg);
  histogram(ev.ISISeries, Intervals(), first, last, out, s.MaxISIH,
            static_cast<float>(s.BinISIH * 0.001), 1);
}

}  // namespace

void CalcJointISIHist(int32_t first, int32_t last) {
  CalcJoint(first, last, JointISIHistogram);
}

void CalcJointISIHistParzen(int32_t first, int32_t last) {
  CalcJoint(first, last, JointISIHistogramParzen);
}

void CalcSymbolHist(int32_t first, int32_t last) {
  const int bits = SpTSettingsInRange(cfg).SymbolSize;
  spt.SymbolWords =
      SymbolHistogram(ev.ISIDiffs, SpanMarks(), Differences(), first, last, ev.SymbolHist, bits);
  // The entropy uses the word count just returned, so words skipped for spanning sections are
  // excluded.
  spt.SymbolEntropy = SymbolEntropy(ev.SymbolHist, spt.SymbolWords, bits);
}

void CalcJointSymbolHist(int32_t first, int32_t last) {
  float* out = JointSymbolHistCells();
  if (!out) return;
  JointSymbolHistogram(ev.ISIDiffs, SpanMarks(), Differences(), first, last, out,
                       SpTSettingsInRange(cfg).SymbolSize);
}

}  // namespace ovn
