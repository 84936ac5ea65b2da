/*
 * Builds each in-use electrode's histograms over its zoom range from the interval and difference
 * series that mua_series fills: an ISI histogram with a running total, a joint histogram of
 * intervals lag apart, and histograms of words of L difference signs with their entropy. Each
 * function clears an electrode's cells before filling them, so a range too short to count leaves
 * zeroed cells. While sections are ignored, intervals zeroed across them are dropped and no word
 * holding such a difference is counted.
 */
#include "analysis/mua/mua_histograms.h"

#include <algorithm>
#include <cmath>

#include "analysis/mua/mua_series.h"
#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_train.h"
#include "foundation/to_int.h"

namespace ovn {

namespace {

// Spikes behind an electrode's interval series (sub-channel of its select byte).
int32_t SpikesOf(int e) {
  const uint8_t* sel = SubChannelSelectRef(rec.PlateWells, rec.CurrentWell, e);
  // Select byte 1 picks sub-channel 1; any other byte, or none, picks sub-channel 0, the same
  // train the interval series is built from.
  return PlateTrain(rec.PlateWells, rec.CurrentWell, e, sel && *sel == 1 ? 1 : 0).n;
}

int32_t BinsOf(float max, float bin, int32_t cap) {
  if (!(bin > 0) || !(max > 0)) return 0;
  // The 0.001 keeps a quotient that rounding leaves just below a whole number from losing a bin:
  // max 0.5 s with bin 0.01 s gives 50 bins even if the quotient comes out as 49.9999.
  const double b = std::floor(static_cast<double>(max) / bin + 0.001);
  return ClampToInt32(b, 0, cap, 0);
}

// -1 for a value that is no bin; INT32_MAX for one beyond every bin.
int32_t BinOf(float v, float bin) {
  return ClampToInt32(std::floor(static_cast<double>(v) / bin + 0.001), -1, INT32_MAX, -1);
}

// Zoom range of e bounded by the values that exist: last index < `count`.
bool ZoomRange(int e, int32_t count, int32_t& zf, int32_t& zl) {
  zf = std::max(mua.MUAZoomFirstSpike[e], 0);
  zl = std::min(mua.MUAZoomLastSpike[e], count - 1);
  return zl >= zf;
}

// While sections are ignored, an interval across one is 0 in MUAISI: the
// interval series of e that marks them, else nullptr.
const float* SpanMarks(int e) {
  return IgnoredTimeSectionList().empty() ? nullptr : MUASlot(MUAISI, e);
}

// 1 when difference k compares an interval across a section with its
// neighbour; never without marks.
int32_t Spanning(const float* marks, int32_t k) {
  // Difference k is interval k + 1 less interval k, so a zero in either interval marks it.
  return marks && (marks[k] == 0 || marks[k + 1] == 0) ? 1 : 0;
}

}  // namespace

float* MUAJointISIHistCells(int e) {
  if (!rec.SweepStore || e < 0 || e >= kMaxElectrodes) return nullptr;
  return rec.SweepStore + static_cast<int64_t>(e) * kMUAJointCells;
}

float* MUAJointSymbolHistCells(int e) {
  if (!rec.SweepStore || e < 0 || e >= kMaxElectrodes) return nullptr;
  return rec.SweepStore + kJointSymbolHistOffset + static_cast<int64_t>(e) * kMUAJointCells;
}

void CalcMUAISIHist(float max, float bin) {
  if (!rec.WorkStore) return;
  // Bins cover 0 .. B x bin; a value at or past B x bin, an interval above max, or a 0 interval is
  // not counted, and cell B keeps the largest count as the bins fill.
  const int32_t B = BinsOf(max, bin, 4'095);
  for (int e = 0; e < MUAElectrodesInUse(); ++e) {
    float* h = MUASlot(MUAISIHist, e);
    std::fill_n(h, B + 1, 0.0f);
    std::fill_n(h + kMUAHistCumOffset, B + 1, 0.0f);
    const float* isi = MUASlot(MUAISI, e);
    int32_t zf, zl;
    // An electrode with n spikes has n - 1 intervals, so the zoom range is cut at the last
    // interval.
    if (B > 0 && ZoomRange(e, SpikesOf(e) - 1, zf, zl)) {
      for (int32_t k = zf; k <= zl; ++k) {
        const float v = isi[k];
        if (v > max || v == 0) continue;
        const int32_t b = BinOf(v, bin);
        if (b < 0 || b >= B) continue;
        h[b] += 1;
        h[B] = std::max(h[B], h[b]);
      }
    }
    if (B <= 0) continue;
    float* cum = h + kMUAHistCumOffset;
    cum[0] = h[0];
    for (int32_t i = 1; i < B; ++i) cum[i] = h[i] + cum[i - 1];
    cum[B] = B >= 1 ? cum[B - 1] : 0;
  }
}

void CalcMUAJointISIHist(float max, float bin, int32_t lag) {
  if (!rec.WorkStore || !rec.SweepStore) return;
  const int32_t B = BinsOf(max, bin, 799);
  lag = std::max(lag, 1);
  for (int e = 0; e < MUAElectrodesInUse(); ++e) {
    float* h = MUAJointISIHistCells(e);
    for (int32_t r = 0; r <= B; ++r) std::fill_n(h + r * kMUAJointRow, B + 1, 0.0f);
    const float* isi = MUASlot(MUAISI, e);
    int32_t zf, zl;
    // Pairs are (isi[k], isi[k + lag]), so the range ends lag intervals early: with 10 spikes and
    // lag 2, k runs at most to 6, paired with interval 8, the last one.
    if (B <= 0 || !ZoomRange(e, SpikesOf(e) - 1 - lag, zf, zl)) continue;
    float& top = h[B * kMUAJointRow + B];
    for (int32_t k = zf; k <= zl; ++k) {
      const float x = isi[k], y = isi[k + lag];
      if (x == 0 || y == 0 || x > max || y > max) continue;
      const int32_t i = BinOf(x, bin), j = BinOf(y, bin);
      if (i < 0 || j < 0 || i >= B || j >= B) continue;
      float& c = h[i * kMUAJointRow + j];
      c += 1;
      top = std::max(top, c);
    }
  }
}

void CalcMUASymbolEntropy(int32_t L) {
  if (!rec.WorkStore) return;
  L = std::clamp(L, 2, 16);
  const int32_t nW = 1 << L, mask = nW - 1;
  for (int e = 0; e < MUAElectrodesInUse(); ++e) {
    float* h = MUASlot(MUASymbolHist, e);
    std::fill_n(h, nW + 1, 0.0f);
    std::fill_n(h + kMUAHistCumOffset, nW + 1, 0.0f);
    mua.MUAEntropy[e] = 0;
    const float* d = MUASlot(MUAISIDiff, e);
    const int32_t diffs = SpikesOf(e) - 2;  // differences 0 .. n - 3
    const int32_t zf = mua.MUAZoomFirstSpike[e], zl = mua.MUAZoomLastSpike[e];
    // The zoom range must span at least L + 4 differences, and the first word must lie within
    // differences 0 .. n - 3.
    if (zl - zf - L < 4 || zf < 0 || zf + L > diffs) continue;
    // As in a single train, no word reads an interval across a section:
    // `gaps` holds a 1 for each difference of the word that does.
    const float* marks = SpanMarks(e);
    int32_t word = 0, gaps = 0;
    for (int32_t k = zf; k < zf + L; ++k) {
      // A bit is 1 for a lengthening interval (difference above 0), else 0; the oldest difference
      // is the highest bit.
      word = word * 2 + (d[k] > 0 ? 1 : 0);
      gaps = gaps * 2 + Spanning(marks, k);
    }
    int64_t N = 0;
    if (gaps == 0) {
      h[word] += 1;
      N = 1;
    }
    for (int32_t k = zf + L; k <= zl - 1 && k < diffs; ++k) {
      // Shifting and masking drop the oldest bit, so a spanning difference stays in `gaps` for
      // exactly L steps and every word holding it is skipped.
      word = ((word * 2) & mask) + (d[k] > 0 ? 1 : 0);
      gaps = ((gaps * 2) & mask) + Spanning(marks, k);
      if (gaps != 0) continue;
      h[word] += 1;
      h[nW] = std::max(h[nW], h[word]);
      ++N;
    }
    // H / L is bits per symbol, 0 .. 1: with L = 2 and eight words split four and four between two
    // words, H = 1 and the entropy is 0.5.
    if (N <= 5) continue;
    double H = 0;
    for (int32_t w = 0; w < nW; ++w) {
      if (h[w] <= 0) continue;
      const double p = h[w] / static_cast<double>(N);
      H -= p * std::log2(p);
    }
    mua.MUAEntropy[e] = static_cast<float>(H / L);
  }
}

void CalcMUAJointSymbolHist(int32_t L) {
  if (!rec.WorkStore || !rec.SweepStore) return;
  L = std::clamp(L, 2, 16);
  const int32_t mask = (1 << L) - 1;
  // At most 799 words per axis, so row and column D stay inside the 800-cell rows; for L of 10 and
  // more, words 799 and above are dropped.
  const int32_t D = std::min(1 << L, kMUAJointRow - 1);
  for (int e = 0; e < MUAElectrodesInUse(); ++e) {
    float* h = MUAJointSymbolHistCells(e);
    for (int32_t r = 0; r <= D; ++r) std::fill_n(h + r * kMUAJointRow, D + 1, 0.0f);
    const float* d = MUASlot(MUAISIDiff, e);
    const int32_t diffs = SpikesOf(e) - 2;
    const int32_t zf = std::max(mua.MUAZoomFirstSpike[e], 0), zl = mua.MUAZoomLastSpike[e];
    if (zf + L + 1 > diffs) continue;  // the first pair needs differences zf .. zf + L
    const float* marks = SpanMarks(e);
    int32_t a = 0, b = 0, gapsA = 0, gapsB = 0;
    for (int32_t k = 0; k < L; ++k) {
      a = a * 2 + (d[zf + k] > 0 ? 1 : 0);
      b = b * 2 + (d[zf + 1 + k] > 0 ? 1 : 0);
      gapsA = gapsA * 2 + Spanning(marks, zf + k);
      gapsB = gapsB * 2 + Spanning(marks, zf + 1 + k);
    }
    auto count = [&](bool top) {
      if (a >= D || b >= D) return;      // words beyond the matrix rows
      if ((gapsA | gapsB) != 0) return;  // a word across a section
      float& c = h[a * kMUAJointRow + b];
      c += 1;
      if (top) h[D * kMUAJointRow + D] = std::max(h[D * kMUAJointRow + D], c);
    };
    count(false);
    // Each step shifts difference l into a and difference l + L into b; the loop ends before l + L
    // reaches n - 2 or l reaches zl - 1.
    for (int32_t l = zf + L; l < zl - 1 && l + L < diffs; ++l) {
      a = ((a * 2) & mask) + (d[l] > 0 ? 1 : 0);
      b = ((b * 2) & mask) + (d[l + L] > 0 ? 1 : 0);
      gapsA = ((gapsA * 2) & mask) + Spanning(marks, l);
      gapsB = ((gapsB * 2) & mask) + Spanning(marks, l + L);
      count(true);
    }
  }
}

}  // namespace ovn
