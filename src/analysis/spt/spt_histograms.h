// Interval and symbol histograms of a spike train over a range of its
// intervals: the ISI histogram (plain or Parzen-smoothed), the joint ISI
// histogram (return-map density, plain or Parzen), the histogram of symbol
// words (one bit per ISI difference: 1 when the interval lengthened) and the
// joint histogram of consecutive words, with the word entropy.
//
// Cells are float32 counts. One-dimensional layout: counts in cells
// 0 .. nb - 1, the largest count in cell nb, cumulative counts from cell
// 4,096 (ISI histograms). Joint layout: cell r x 4,096 + c, the largest count
// in cell nb x 4,096 + nb. Each routine clears only the cells it uses. Only
// intervals i <= n - 2 and differences i <= n - 3 of a train of n spikes are
// read; a pair or word that would need a later one is not counted.
// Intervals in s; `bin` in s.
//
// The routines work on any series, so the multi-unit view uses them per
// electrode.
#pragma once

#include <cstdint>

namespace ovn {

inline constexpr int32_t kHistMaxBins = 4'095;
inline constexpr int32_t kISIHistCumulative = 4'096;

// nb = floor(max / bin + 0.01) bins; an interval v (0 < v <= max) counts in
// bin floor(v / bin + 0.001). `count` is the number of values in `values`.
void ISIHistogram(const float* values, int32_t count, int32_t first, int32_t last, float* out,
                  float max, float bin);
// Sub-bins of 0.4 bin, each interval spread over ten of them by kernel row
// `kernelRow` of KernelTable (1, the Gaussian, in the plot boxes).
void ISIHistogramParzen(const float* values, int32_t count, int32_t first, int32_t last, float* out,
                        float max, float bin, int kernelRow);
// Pairs (values[i], values[i + lag]); nb = floor(max / bin + 0.001).
void JointISIHistogram(const float* values, int32_t count, int32_t first, int32_t last, float* out,
                       float max, float bin, int32_t lag);
// Smoothed with Gauss2DTable on sub-bins of 0.4 bin.
void JointISIHistogramParzen(const float* values, int32_t count, int32_t first, int32_t last,
                             float* out, float max, float bin, int32_t lag);
// Words of `bits` bits (clamped to 2..9) from diffs[first ..]: the first
// difference of a word is its highest bit. Cells 0 .. 2^bits - 1, the largest
// count in cell 2^bits. Returns the number of words counted. `intervals` (the
// series the differences come from, diffs[k] = intervals[k + 1] -
// intervals[k]), when given, marks an interval that spans an ignored section
// by 0: a word with a difference that reads such an interval is not counted,
// so no word joins the two sides of a section. nullptr counts every word.
int32_t SymbolHistogram(const float* diffs, const float* intervals, int32_t count, int32_t first,
                        int32_t last, float* out, int bits);
// Pairs of a word and the word `bits` differences later; cell w1 x 4,096 + w2,
// the largest count in cell g x 4,096 + g, g = 2^bits. A pair counts only when
// neither word reads a spanning interval (`intervals` as above).
void JointSymbolHistogram(const float* diffs, const float* intervals, int32_t count, int32_t first,
                          int32_t last, float* out, int bits);
// Shannon entropy of the words in out[0 .. 2^bits - 1], -sum p log2 p over the
// words with a count, divided by bits; 0 when 5 words or fewer were counted.
float SymbolEntropy(const float* hist, int32_t words, int bits);

// The current train (ISISeries, ISIDiffs, SpikeCount) with the current
// settings, as the plot data calls them.
void CalcISIHist(int32_t first, int32_t last);
void CalcISIHistParzen(int32_t first, int32_t last);
void CalcJointISIHist(int32_t first, int32_t last);
void CalcJointISIHistParzen(int32_t first, int32_t last);
// Also sets SymbolEntropy and SymbolWords of the store. While sections are
// ignored (IgnoredCount), the words and word pairs that read an interval
// across one (0 in ISISeries) are left out, and the entropy is over the rest.
void CalcSymbolHist(int32_t first, int32_t last);
void CalcJointSymbolHist(int32_t first, int32_t last);

}  // namespace ovn
