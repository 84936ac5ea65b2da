/*
 * Checks the mEPSC store helpers against expected values: plain and Parzen-smoothed histograms,
 * merging of ignored sample and time sections held in the global view, event insertion and
 * deletion across the parallel event arrays, the capacity limits of the event store and correction
 * log, and the spike-train views that alias the mEPSC arrays. Each histogram writes counts at
 * cells 0 to bins-1, the largest count at cell bins, and running sums from kHistCumulative onward.
 * SetUp clears both stores and the view, and builds the kernels, before every test.
 */
#include "analysis/mepsc/mepsc_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "foundation/stores.h"
#include "foundation/tables.h"
#include "foundation/view_state.h"
#include "ref/mepsc_stats_ref.h"

namespace ovn {
namespace {

// Copies one value-initialised ViewState into the global view, so each test case sees default
// sections and counts.
void ResetView() {
  static const ViewState fresh{};
  view = fresh;
}

class MepscStoreTest : public ::testing::Test {
 protected:
  // The stores, view and kernels are all global, so resetting them here keeps tests independent of
  // run order.
  void SetUp() override {
    ResetEventStore();
    ResetMepscStore();
    ResetView();
    BuildKernels();
  }
};

// ---- histograms -----------------------------------------------------------------------

// A HistogramCells array with guard cells around it to catch stray writes.
struct HistBuffer {
  // A value no histogram produces from the inputs used, so any overwritten guard cell shows as a
  // mismatch.
  static constexpr float kSentinel = -77.0f;
  std::vector<float> cells = std::vector<float>(kHistogramCells + 64, kSentinel);
  // Skips the 32 leading guard cells; 32 more follow the kHistogramCells data cells.
  float* hist() { return cells.data() + 32; }
  bool GuardsIntact() const {
    for (int i = 0; i < 32; ++i)
      if (cells[i] != kSentinel || cells[32 + kHistogramCells + i] != kSentinel) return false;
    return true;
  }
};

// Plain counts must match exactly, while smoothed counts may differ by 1e-5 of the tallest
// reference bin.
TEST_F(MepscStoreTest, HistogramsAgreeWithNumpy) {
  for (const auto& c : mepscref::kHistCases) {
    SCOPED_TRACE(c.name);
    std::vector<float> v(c.n);
    for (int i = 0; i < c.n; ++i) v[i] = static_cast<float>(c.values[i]);
    HistBuffer buf;
    float* h = buf.hist();
    if (c.parzen)
      CalcParzenHistogram(v.data(), 0, c.n - 1, h, static_cast<float>(c.max),
                          static_cast<float>(c.bin), 1);
    else
      CalcHistogram(v.data(), 0, c.n - 1, h, static_cast<float>(c.max), static_cast<float>(c.bin));
    // The tallest reference bin sets the tolerance scale and is also the value expected in cell
    // c.bins.
    const double top = *std::max_element(c.counts, c.counts + c.bins);
    double cum = 0;
    for (int i = 0; i < c.bins; ++i) {
      if (c.parzen)
        ASSERT_NEAR(h[i], c.counts[i], 1e-5 * top) << "bin " << i;
      else
        ASSERT_EQ(h[i], c.counts[i]) << "bin " << i;
      cum += c.counts[i];
      // The running sum is checked relative to its own size, with 1e-9 added so an all-zero prefix
      // still compares.
      ASSERT_NEAR(h[kHistCumulative + i], cum, 1e-5 * cum + 1e-9) << "cumulative " << i;
    }
    EXPECT_NEAR(h[c.bins], top, 1e-5 * top);
    // The cumulative cell just past the last bin repeats the final running total.
    EXPECT_EQ(h[kHistCumulative + c.bins], h[kHistCumulative + c.bins - 1]);
    EXPECT_TRUE(buf.GuardsIntact());
  }
}

// As the expected counts show, 3.2 and 3.7 fall in bin 3, 9.5 in bin 9 and 0.9995 in bin 1, while
// 9.9995, 10, 10.5, 0 and -1 are not counted. That gives four values in all, the cum[9] total.
TEST_F(MepscStoreTest, PlainHistogramBinEdges) {
  // max 10, bin 1: ten bins 0..9.
  const float v[] = {9.5f, 10.0f, 9.9995f, 0.9995f, 0.0f, 10.5f, -1.0f, 3.2f, 3.7f};
  HistBuffer buf;
  float* h = buf.hist();
  CalcHistogram(v, 0, 8, h, 10.0f, 1.0f);
  const float want[10] = {0, 1, 0, 2, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(h[i], want[i]) << i;
  EXPECT_EQ(h[10], 2);  // largest count
  const float cum[11] = {0, 1, 1, 3, 3, 3, 3, 3, 3, 4, 4};
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(h[kHistCumulative + i], cum[i]) << i;
  EXPECT_EQ(buf.cells[32 + 11], HistBuffer::kSentinel);  // cells beyond [bins] untouched
  EXPECT_TRUE(buf.GuardsIntact());
}

// Bin counts that would overflow are cut to kMaxHistBins, and degenerate widths or maxima give an
// empty histogram. Neither case may touch the guard cells.
TEST_F(MepscStoreTest, HistogramWidthLimitsAndBadBins) {
  struct C {
    const char* name;
    float max, bin;
    int bins;  // bins used
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const C cases[] = {
      {"too_many_bins", 10000.0f, 1.0f, kMaxHistBins},
      {"bin_zero", 100.0f, 0.0f, 0},
      {"bin_negative", 100.0f, -2.0f, 0},
      {"bin_nan", 100.0f, nan, 0},
      {"max_negative", -100.0f, 1.0f, 0},
      {"max_below_one_bin", 0.3f, 1.0f, 0},  // also below one smoothed bin (0.4)
      {"max_infinite", inf, 1.0f, kMaxHistBins},
      {"bin_tiny", 100.0f, 1e-30f, kMaxHistBins},
  };
  std::vector<float> v;
  // These 5000 values reach about 9500, so the 10000-wide case really needs more bins than the
  // limit. The NaN and -inf added next must not be binned or break the bounds.
  for (int i = 0; i < 5000; ++i) v.push_back(0.37f + 1.9f * i);
  v.push_back(nan);
  v.push_back(-inf);
  for (bool parzen : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (parzen ? " parzen" : " plain"));
      HistBuffer buf;
      float* h = buf.hist();
      if (parzen)
        CalcParzenHistogram(v.data(), 0, int(v.size()) - 1, h, c.max, c.bin, 1);
      else
        CalcHistogram(v.data(), 0, int(v.size()) - 1, h, c.max, c.bin);
      EXPECT_TRUE(buf.GuardsIntact());
      if (c.bins == 0) {
        // An empty histogram: cells 0 and 4,096 are 0 and nothing else is written.
        EXPECT_EQ(h[0], 0);
        EXPECT_EQ(h[kHistCumulative], 0);
        EXPECT_EQ(h[1], HistBuffer::kSentinel);
        EXPECT_EQ(h[kHistCumulative + 1], HistBuffer::kSentinel);
      } else {
        // In a clamped histogram the largest count sits at cell kMaxHistBins, one past the last
        // bin kept.
        EXPECT_NE(h[kMaxHistBins], HistBuffer::kSentinel);  // cell [bins] is the largest count
        EXPECT_EQ(h[kHistCumulative + kMaxHistBins], h[kHistCumulative + kMaxHistBins - 1]);
      }
    }
  }
}

TEST_F(MepscStoreTest, ParzenHistogramOfOneValue) {
  // One value on the left edge of smoothed bin 25 (bin 1, so g = 0.4): the
  // kernel's centre falls on bin 25 and it spreads over ten bins, reaching two
  // bin widths (five smoothed bins) either side, symmetrically.
  const float v[] = {10.0f};
  HistBuffer buf;
  float* h = buf.hist();
  // Kernel row 1. With a maximum of 100 and smoothed bins of 0.4, there are 100 / 0.4 = 250 cells,
  // so the largest count lands in h[250].
  CalcParzenHistogram(v, 0, 0, h, 100.0f, 1.0f, 1);
  int nonzero = 0;
  for (int i = 0; i < 250; ++i) {
    if (h[i] == 0) continue;
    ++nonzero;
    EXPECT_GE(i, 20);
    EXPECT_LE(i, 30);
  }
  EXPECT_EQ(nonzero, 10);
  EXPECT_EQ(h[25], 1.0f);
  EXPECT_EQ(h[24], h[26]);
  EXPECT_EQ(h[23], h[27]);
  EXPECT_EQ(h[250], 1.0f);  // largest cell
  // The last cumulative cell must equal the sum of all 250 smoothed cells, within 1e-6.
  EXPECT_NEAR(h[kHistCumulative + 250], std::accumulate(h, h + 250, 0.0), 1e-6);
  // Another kernel row: the boxcar of row 4 spreads a flat plateau.
  CalcParzenHistogram(v, 0, 0, h, 100.0f, 1.0f, 4);
  EXPECT_EQ(h[25], 1.0f);
  EXPECT_EQ(h[24], 1.0f);
  EXPECT_EQ(h[23], 0.0f);
}

// ---- ignored sections ----------------------------------------------------------------

TEST_F(MepscStoreTest, MergeIgnoreSections) {
  struct C {
    const char* name;
    std::vector<SampleSection> in, out;
  };
  // Sections merge only when they overlap. Sections that merely touch stay separate, and the
  // output is sorted by start.
  const C cases[] = {
      {"overlap", {{10, 20}, {15, 30}, {40, 50}}, {{10, 30}, {40, 50}}},
      {"touching_stay_apart", {{10, 20}, {20, 30}}, {{10, 20}, {20, 30}}},
      {"reverse_order", {{40, 50}, {10, 20}}, {{10, 20}, {40, 50}}},
      {"contained", {{10, 100}, {20, 30}}, {{10, 100}}},
      {"chain", {{50, 70}, {10, 25}, {20, 40}, {35, 55}, {80, 90}}, {{10, 70}, {80, 90}}},
      {"last_overlaps", {{10, 20}, {30, 40}, {35, 60}}, {{10, 20}, {30, 60}}},
      {"disjoint", {{5, 6}, {1, 2}, {3, 4}}, {{1, 2}, {3, 4}, {5, 6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetView();
    // Sections are stored from index 1. Index 0 is never filled here.
    for (size_t k = 0; k < c.in.size(); ++k) view.IgnoredSections[k + 1] = c.in[k];
    MergeIgnoreSections(int32_t(c.in.size()));
    ASSERT_EQ(view.IgnoredCount, c.out.size());
    for (size_t k = 0; k < c.out.size(); ++k) {
      EXPECT_EQ(view.IgnoredSections[k + 1].start, c.out[k].start) << k;
      EXPECT_EQ(view.IgnoredSections[k + 1].end, c.out[k].end) << k;
    }
    // The same sections in seconds.
    ResetView();
    // Halving keeps every bound exactly representable in float, so the time results can be
    // compared with EXPECT_EQ.
    for (size_t k = 0; k < c.in.size(); ++k)
      view.IgnoredTimeSections[k + 1] = {c.in[k].start * 0.5f, c.in[k].end * 0.5f};
    MergeIgnoreSectionsTime(int32_t(c.in.size()));
    ASSERT_EQ(view.IgnoredCount, c.out.size());
    for (size_t k = 0; k < c.out.size(); ++k) {
      EXPECT_EQ(view.IgnoredTimeSections[k + 1].start, c.out[k].start * 0.5f) << k;
      EXPECT_EQ(view.IgnoredTimeSections[k + 1].end, c.out[k].end * 0.5f) << k;
    }
  }
}

TEST_F(MepscStoreTest, MergeIgnoreSectionsLimits) {
  // One section, or none: nothing changes, not even the count.
  view.IgnoredSections[1] = {30, 10};
  view.IgnoredCount = 9;
  MergeIgnoreSections(1);
  EXPECT_EQ(view.IgnoredCount, 9);
  EXPECT_EQ(view.IgnoredSections[1].start, 30);
  MergeIgnoreSections(0);
  EXPECT_EQ(view.IgnoredCount, 9);
  // More than 64 requested: only the 64 entries that exist are merged.
  ResetView();
  // Disjoint, ascending sections, so merging the clamped request keeps all of them.
  for (int k = 1; k <= kMaxSections; ++k) view.IgnoredSections[k] = {k * 100, k * 100 + 10};
  MergeIgnoreSections(1000);
  EXPECT_EQ(view.IgnoredCount, kMaxSections);
  EXPECT_EQ(view.IgnoredSections[kMaxSections].end, kMaxSections * 100 + 10);
}

// ---- event arrays and correction log ------------------------------------------------

void FillEvents(int32_t n) {
  // Each field is a distinct function of the index, so after a shift the test can tell which event
  // a slot holds: event i peaks at 100i+50.
  for (int32_t i = 0; i < n; ++i) {
    ev.EventPeakPos[i] = 100 * i + 50;
    ev.EventPeakLevel[i] = -float(i);
    ev.EventRefPos[i] = 100 * i + 40;
    ev.EventRefLevel[i] = float(i);
    ev.EventEndPos[i] = 100 * i + 90;
    ev.EventEndLevel[i] = float(i) + 0.5f;
    ev.MepscFitAmp[i] = float(i) + 0.25f;
    ev.MepscBiOffset[i] = float(i) + 0.75f;
    ev.MepscEventFlags[i] = 0;
  }
  mepsc.MepscEventCount = n;
}

TEST_F(MepscStoreTest, InsertAndDeleteMoveEveryField) {
  FillEvents(5);
  MepscEventEntry e;
  e.peakPos = 260;
  e.refPos = 255;
  e.endPos = 280;
  e.peakLevel = -30;
  e.refLevel = -2;
  e.endLevel = -2;
  // Insertion at index 3 moves events 3 and 4 up to slots 4 and 5. The new entry has fit amplitude
  // and offset set to 0 and flag 1.
  ASSERT_TRUE(InsertMepscEvent(3, e));
  EXPECT_EQ(mepsc.MepscEventCount, 6);
  EXPECT_EQ(ev.EventPeakPos[2], 250);
  EXPECT_EQ(ev.EventPeakPos[3], 260);
  EXPECT_EQ(ev.EventRefPos[3], 255);
  EXPECT_EQ(ev.EventEndLevel[3], -2);
  EXPECT_EQ(ev.MepscFitAmp[3], 0);
  EXPECT_EQ(ev.MepscBiOffset[3], 0);
  EXPECT_EQ(ev.MepscEventFlags[3], 1);
  EXPECT_EQ(ev.EventPeakPos[4], 350);  // old event 3 moved up with its fields
  EXPECT_EQ(ev.EventEndPos[4], 390);
  EXPECT_EQ(ev.MepscFitAmp[4], 3.25f);
  EXPECT_EQ(ev.EventPeakPos[5], 450);

  // Deleting index 1 pulls the later events down, so slot 1 then holds old event 2, with peak 250
  // and offset 2.75.
  ASSERT_TRUE(DeleteMepscEvent(1));
  EXPECT_EQ(mepsc.MepscEventCount, 5);
  EXPECT_EQ(ev.EventPeakPos[1], 250);
  EXPECT_EQ(ev.MepscBiOffset[1], 2.75f);
  EXPECT_EQ(ev.EventPeakPos[2], 260);
  EXPECT_EQ(ev.MepscEventFlags[2], 1);
  // Index 5 equals the count of 5 and -1 is negative, so both are rejected.
  EXPECT_FALSE(DeleteMepscEvent(5));
  EXPECT_FALSE(DeleteMepscEvent(-1));
  // Index 7 exceeds the count of 6, so the insert fails and leaves the store as it was.
  EXPECT_FALSE(InsertMepscEvent(7, e));  // beyond the end of the events
}

// A full store (98,304 events) has no entry after the last event and no room
// for another event: both used to write past the arrays.
TEST_F(MepscStoreTest, FullStoreWritesNothingPastTheArrays) {
  mepsc.MepscEventCount = kEventCapacity;
  ev.EventPeakPos[kEventCapacity - 1] = 123;
  ev.MepscAmp[kEventCapacity - 1] = 4.5f;
  ev.MepscIEI[0] = 6.5f;    // the array after MepscAmp
  ev.EventRefPos[0] = 777;  // the array after the event-store counts
  // With the count at capacity, the slot after the last event lies outside the array, so no
  // element may change.
  ClearEntryAfterLastEvent(ev.MepscAmp);
  EXPECT_EQ(ev.MepscAmp[kEventCapacity - 1], 4.5f);
  EXPECT_EQ(ev.MepscIEI[0], 6.5f);
  MepscEventEntry e;
  e.peakPos = 5;
  EXPECT_FALSE(InsertMepscEvent(0, e));
  EXPECT_EQ(mepsc.MepscEventCount, kEventCapacity);
  EXPECT_EQ(ev.EventPeakPos[kEventCapacity - 1], 123);
  EXPECT_EQ(ev.EventRefPos[0], 777);

  // Below capacity, the call zeroes the slot at index MepscEventCount.
  mepsc.MepscEventCount = 10;
  ev.MepscAmp[10] = 3;
  ClearEntryAfterLastEvent(ev.MepscAmp);
  EXPECT_EQ(ev.MepscAmp[10], 0);
}

TEST_F(MepscStoreTest, CorrectionLogStopsAtCapacity) {
  MepscEventEntry e;
  for (int k = 0; k < kCorrLogCapacity; ++k) {
    e.peakPos = k;
    // The log accepts exactly kCorrLogCapacity entries, holding peaks 0 to capacity-1.
    ASSERT_TRUE(AppendMepscCorrection(e));
  }
  e.peakPos = -5;
  EXPECT_FALSE(AppendMepscCorrection(e));
  EXPECT_EQ(ev.EventCorrCount, kCorrLogCapacity);
  EXPECT_EQ(ev.EventCorrPeakPos[kCorrLogCapacity - 1], kCorrLogCapacity - 1);

  ev.MepscEventFlags[0] = 1;
  ev.MepscEventFlags[kEventCapacity - 1] = 1;
  // Clearing the flags also empties the correction log and reaches the last flag slot.
  ClearMepscEventFlags();
  EXPECT_EQ(ev.EventCorrCount, 0);
  EXPECT_EQ(ev.MepscEventFlags[0], 0);
  EXPECT_EQ(ev.MepscEventFlags[kEventCapacity - 1], 0);
}

// The spike-train views share the memory of the mEPSC arrays: a histogram
// filled into the mEPSC interval histogram is the spike-train ISI histogram.
TEST_F(MepscStoreTest, SpikeTrainViewsShareTheArrays) {
  // With a bin of 0.01, 0.015 falls in bin 1 and 0.025 and 0.027 fall in bin 2.
  const float v[] = {0.015f, 0.025f, 0.027f};
  CalcHistogram(v, 0, 2, ev.MepscIEIHist, 1.0f, 0.01f);
  // The spike-train names compare equal as pointers, so they address the same memory as the mEPSC
  // arrays.
  EXPECT_EQ(ev.ISIHist, ev.MepscIEIHist);
  EXPECT_EQ(ev.ISIHist[1], 1);
  EXPECT_EQ(ev.ISIHist[2], 2);
  EXPECT_EQ(ev.SymbolHist, ev.MepscAmpHist);
  EXPECT_EQ(ev.SpikeTimes, ev.MepscAmp);
  EXPECT_EQ(ev.BurstSI, ev.MepscBiOffset);
  EXPECT_EQ(ev.ClusterFirstSpike, ev.EventCorrRefPos);
}

}  // namespace
}  // namespace ovn
