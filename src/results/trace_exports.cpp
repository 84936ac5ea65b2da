/*
 * Builds text exports of I-V sweeps, spike times, action-potential waveforms, mEPSC, MEA and
 * spike-train traces with their events, and voltage-clamp steps. Each menu command at the end runs
 * a *FromStores builder, which reads the global recording, view, marker and analysis stores into a
 * plain data struct. It then hands that struct to a Write* function that emits fixed-width lines
 * through an AtomicFile and commits it. The I-V and voltage-clamp trace tables share
 * WriteTracePairs, and the mEPSC and MEA commands write their trace file before their event file.
 */
#include "results/trace_exports.h"

#include <algorithm>
#include <cmath>

#include "analysis/iv/iv_store.h"
#include "analysis/mepsc/mepsc_store.h"
#include "analysis/vc/vc_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "foundation/view_state.h"
#include "readers/protocol/episodes.h"
#include "results/export_file.h"
#include "results/fixed_fields.h"

namespace ovn {

namespace fs = std::filesystem;

namespace {

// A column name right-aligned in w characters, with one blank before a name
// that fills the width.
std::string NameField(const std::string& name, int w) {
  // PadLeft alone leaves no gap before a name as wide as the field, so a blank is added there to
  // keep whitespace-separated fields apart. An empty result also gets one blank. Example:
  // "V(-100)" in 9 becomes "  V(-100)", and "dV2(100)" becomes " dV2(100)".
  std::string text = PadLeft(name, w);
  if (text.empty() || text.front() != ' ') text.insert(text.begin(), ' ');
  return text;
}

// A missing trace or level array reads as 0 at every index, so its column is written as zeros
// rather than dropped.
float At(const float* p, int64_t i) {
  return p ? p[i] : 0.0f;
}

// A row count from a duration, kept to what a loop can sensibly run.
int64_t RowsFor(double seconds, double dt) {
  // Non-positive or NaN inputs, and an infinite ratio, give 0 rows. The ratio is capped at 1e12
  // before rounding so the result fits int64. Example: 0.7 s at dt 0.0001 s gives 7000 rows.
  if (!(dt > 0) || !(seconds > 0) || !std::isfinite(seconds / dt)) return 0;
  return std::max<int64_t>(0, RoundHalfUp(std::min(seconds / dt, 1e12)));
}

// The commit's success and error text become the writer's result, so a write failure surfaces only
// here.
bool Finish(AtomicFile& f, std::string& error) {
  return f.Commit(error);
}

// One sweep or step of a paired-trace table: its column name and the two
// traces written side by side.
struct TracePair {
  std::string name;
  const float* first;
  const float* second;
  int32_t length;
};

// The paired-trace tables of the I-V and voltage-clamp exports: time (row
// x dt - offset), then both traces of every pair; at most `rows` rows and
// never past a stored trace.
bool WriteTracePairs(const fs::path& path, const std::vector<TracePair>& pairs,
                     const char* secondName, const char* units, int64_t rows, double dt,
                     double offset, std::string& error) {
  // The header loop also lowers `rows` to the shortest pair, so no row reads past any stored
  // trace. With no pairs, only the time column is written for the given rows.
  AtomicFile f(path);
  if (!f.Open(error)) return false;
  f.Line(ExportFirstLine());
  std::string names = "      Time", unitLine = "       [s]";
  for (const TracePair& t : pairs) {
    names += NameField(t.name, 9) + secondName;
    unitLine += units;
    rows = std::min<int64_t>(rows, t.length);
  }
  f.Line(names);
  f.Line(unitLine);
  std::string line;
  for (int64_t l = 0; l < rows; ++l) {
    // Time is shifted by `offset`, so the step or marker onset reads 0. Example: dt 0.0001 and
    // offset 0.05 make row 0 read -0.05000.
    line = FirstField(static_cast<double>(l) * dt - offset, 10, 5);
    for (const TracePair& t : pairs) {
      line += FixedField(At(t.first, l), 9, 2);
      line += FixedField(At(t.second, l), 9, 2);
    }
    f.Line(line);
  }
  return Finish(f, error);
}

}  // namespace

// ---- I-V ----------------------------------------------------------------------------

bool WriteIVTraces(const fs::path& path, const IVTraceExportData& d, std::string& error) {
  std::vector<TracePair> pairs;
  // Each sweep's column is named from its current step rounded to no decimals, e.g. -50 pA gives
  // "V(-50)". Voltage comes first and current second.
  for (const auto& s : d.sweeps)
    pairs.push_back(
        {"V(" + TrimLeadingBlanks(FormatFixed(s.istep, 0, 0)) + ")", s.vm, s.im, s.length});
  return WriteTracePairs(path, pairs, "    Istep", "     [mV]     [pA]", d.rows, d.sampleInterval,
                         d.preMargin, error);
}

bool WriteIVSpikeTimes(const fs::path& path, const IVSpikeTimesData& d, std::string& error) {
  AtomicFile f(path);
  if (!f.Open(error)) return false;
  f.Line(ExportFirstLine());
  f.Line("      Time   #Step");
  f.Line("       [s]     [-]");
  // Each spike is one line. Its time has preMargin subtracted to make it relative to the step
  // onset. Example: t 0.1234 with preMargin 0.1 writes 0.02340, then the sweep number in 8
  // characters.
  for (const auto& s : d.sweeps)
    for (float t : s.times)
      f.Line(FirstField(static_cast<double>(t) - d.preMargin, 10, 5) +
             NameField(std::to_string(s.sweep), 8));
  return Finish(f, error);
}

bool WriteAPWaveforms(const fs::path& path, const APWaveformData& d, std::string& error) {
  AtomicFile f(path);
  if (!f.Open(error)) return false;
  f.Line(ExportFirstLine());
  std::string names = "      Time", units = "       [s]";
  const int m = static_cast<int>(d.records.size());
  for (int j = 1; j <= m; ++j) {
    const std::string n = std::to_string(j);
    names += NameField("V(" + n + ")", 9) + NameField("dV(" + n + ")", 9) +
             NameField("dV2(" + n + ")", 9);
    units += "     [mV]  [mV/ms] [mV/ms2]";
  }
  f.Line(names);
  f.Line(units);
  // With a non-positive step or no records, only the three header lines are written.
  if (d.h > 0 && m > 0) {
    const double h = d.h;
    // a and b are the sample counts for 3 ms before and 9 ms after the reference point. The 0.1
    // absorbs float error, so 0.003/0.0001 = 29.999… still gives 30. At h 0.00001 they are 300 and
    // 900.
    int64_t a = static_cast<int64_t>(std::min(0.003 / h + 0.1, 1e9));
    int64_t b = static_cast<int64_t>(std::min(0.009 / h + 0.1, 1e9));
    // Every record must hold p - 1 .. p + 1 of every written row.
    std::vector<int64_t> ref(m);
    for (int j = 0; j < m; ++j) {
      const float r = d.records[j] ? d.records[j][0] : 0.0f;
      // The reference sample index is element 0 of the record, truncated after adding 0.1. A
      // non-finite value falls back to 0.
      ref[j] = std::isfinite(r) ? static_cast<int64_t>(std::clamp(r + 0.1f, -1e9f, 1e9f)) : 0;
      // These cuts keep p-1 at or above firstSample and p+1 at or below recordLength-1 for every
      // record. Example: ref 400, firstSample 10 and length 3072 leave a = 300 and b = 900
      // untouched.
      a = std::min(a, ref[j] - 1 - d.firstSample);
      b = std::min(b, static_cast<int64_t>(d.recordLength) - 2 - ref[j]);
      if (!d.records[j]) b = -a - 1;  // no record: no rows
    }
    std::string line;
    for (int64_t k = -a; k <= b; ++k) {
      // Row time is k·h, so the reference point reads 0.
      line = FirstField(static_cast<double>(k) * h, 10, 5);
      for (int j = 0; j < m; ++j) {
        const float* w = d.records[j];
        const int64_t p = ref[j] + k;
        line += FixedField(w[p], 9, 3);
        // Central differences are taken in mV per s and scaled to ms. Dividing by 2h gives mV/s
        // and the extra 1000 gives mV/ms. The second derivative's 1e6 turns mV/s² into mV/ms².
        line += FixedField((static_cast<double>(w[p + 1]) - w[p - 1]) / (2000 * h), 9, 2);
        line += FixedField((static_cast<double>(w[p + 1]) - 2.0 * w[p] + w[p - 1]) / (1e6 * h * h),
                           9, 2);
      }
      f.Line(line);
    }
  }
  return Finish(f, error);
}

namespace {
// In single-sweep view only a selected sweep within 1..kMaxEpisodes is listed. Otherwise the
// visible range is cut to 1, to the episode count and to kMaxEpisodes, and it is empty when last <
// first.
std::vector<int> IVSweepsInView() {
  std::vector<int> sweeps;
  if (view.SingleSweepView) {
    if (view.SelectedSweep >= 1 && view.SelectedSweep <= kMaxEpisodes)
      sweeps.push_back(view.SelectedSweep);
    return sweeps;
  }
  const int first = std::max(1, view.FirstVisibleItem);
  const int last = std::min({view.LastVisibleItem, rec.EpisodeCount, kMaxEpisodes});
  for (int s = first; s <= last; ++s) sweeps.push_back(s);
  return sweeps;
}

int SpikeCountOf(int s) {
  return IVSpikeCount(s);
}

// A channel outside the sweep slots gives nullptr, which the writer turns into a column of zeros.
const float* SweepOf(int32_t channel, int sweep) {
  return channel >= 0 && channel < kSweepSlots ? SweepData(channel, sweep) : nullptr;
}
}  // namespace

IVTraceExportData IVTraceDataFromStores() {
  IVTraceExportData d;
  d.sampleInterval = rec.SampleInterval;
  d.preMargin = rec.PreMargin;
  // The row count spans the longest step plus both margins, capped to kSweepSamples. Every sweep's
  // length is also kSweepSamples. Example: 0.5 s plus 0.1 s plus 0.1 s at 0.0001 s gives 7000
  // rows.
  d.rows = std::min<int64_t>(
      RowsFor(static_cast<double>(rec.MaxStepDuration) + rec.PostMargin + rec.PreMargin,
              rec.SampleInterval),
      kSweepSamples);
  for (int s : IVSweepsInView()) {
    IVTraceExportData::Sweep w;
    w.istep = iv.IVIstep[s];
    w.vm = SweepOf(rec.VmChannel[0], s);
    w.im = SweepOf(rec.ImChannel[0], s);
    w.length = kSweepSamples;
    d.sweeps.push_back(w);
  }
  return d;
}

IVSpikeTimesData IVSpikeTimesFromStores() {
  IVSpikeTimesData d;
  d.preMargin = rec.PreMargin;
  // The single-sweep view replaces the whole range with the selected sweep. The loop still keeps
  // it within 1..kMaxEpisodes, so an out-of-range selection writes only the header.
  int first = iv.IVFirstSpikingSweep, last = std::min(rec.EpisodeCount, kMaxEpisodes);
  if (view.SingleSweepView) first = last = view.SelectedSweep;
  for (int s = std::max(first, 1); s <= last && s <= kMaxEpisodes; ++s) {
    IVSpikeTimesData::Sweep w;
    w.sweep = s;
    // The spike time list is indexed from 1, hence i + 1.
    for (int i = 0; i < SpikeCountOf(s); ++i) w.times.push_back(iv.IVSpTime[s][i + 1]);
    d.sweeps.push_back(std::move(w));
  }
  return d;
}

APWaveformData APWaveformsFromStores(int sweep, int count) {
  APWaveformData d;
  // The sample step is a fixed 0.00001 s when cfg.SpkSpline is set, else the recording's interval.
  // Length and first sample are filled before the sweep check, so an invalid sweep still yields a
  // header-only file.
  d.h = cfg.SpkSpline ? 0.00001 : rec.SampleInterval;
  d.recordLength = kIVWaveformLength;
  d.firstSample = kIVCutoutHead;
  if (sweep < 1 || sweep > kMaxEpisodes) return d;
  // Records are taken from action potential 1 upward. The first missing one ends the list, so a
  // gap drops every later record.
  count = std::clamp(count, 0, kIVMaxSpikes);
  for (int j = 1; j <= count; ++j) {
    const float* w = IVSpikeWaveform(sweep, j);
    if (!w) break;
    d.records.push_back(w);
  }
  return d;
}

// ---- traces with events ------------------------------------------------------------------

bool WriteTraceTable(const fs::path& path, const TraceTableData& d, std::string& error) {
  AtomicFile f(path);
  if (!f.Open(error)) return false;
  f.Line(ExportFirstLine());
  std::string names = d.timeName, units = d.timeUnit;
  for (const auto& c : d.columns) {
    names += c.name;
    units += c.unit;
  }
  f.Line(names);
  f.Line(units);
  // The window is cut to 0..length-1. A length of 0 makes last -1 and writes no rows.
  const int64_t first = std::max(d.first, 0);
  const int64_t last = std::min<int64_t>(d.last, static_cast<int64_t>(d.length) - 1);
  const float* lead = d.columns.empty() ? nullptr : d.columns[0].samples;
  std::string line;
  for (int64_t c = first; c <= last;) {
    line = FirstField(static_cast<double>(c) * d.dt, d.timeWidth, 5);
    for (const auto& col : d.columns)
      line += FixedField(At(col.samples, c), col.width, col.decimals);
    f.Line(line);
    int64_t skip = 0;
    // Example: baseline 0 and band 7. After sample c, samples c+1..c+5 are skipped while |v| < 7,
    // stopping at the first value at or above 7 and never passing `last`. At most 5 rows are
    // dropped between written ones.
    if (d.thin && lead) {
      while (skip < 5 && c + 1 + skip <= last &&
             std::fabs(lead[c + 1 + skip] - d.baseline) < d.band)
        ++skip;
    }
    c += 1 + skip;
  }
  return Finish(f, error);
}

bool WriteEventTable(const fs::path& path, const EventTableData& d, std::string& error) {
  AtomicFile f(path);
  if (!f.Open(error)) return false;
  f.Line(ExportFirstLine());
  if (d.peakOnly) {
    f.Line(std::string("   Tim_Peak") + d.peakName);
    f.Line(std::string("        [s]") + d.peakUnit);
  } else {
    f.Line("    Tim_Ref       Im   Tim_Peak       Im    Tim_End       Im");
    f.Line("        [s]     [pA]        [s]     [pA]        [s]     [pA]");
  }
  const int32_t first = std::max(d.first, 0);
  // A count of 0 makes last -1, so only the header is written.
  const int32_t last = std::min(d.last, d.count - 1);
  for (int32_t e = first; e <= last; ++e) {
    // A null position array writes time 0. The flag selects the leading-field format for the row's
    // first column.
    const auto time = [&](const int32_t* pos, bool first = false) {
      const double t = pos ? static_cast<double>(pos[e]) * d.dt : 0.0;
      return first ? FirstField(t, 11, 5) : FixedField(t, 11, 5);
    };
    if (d.peakOnly) {
      f.Line(time(d.peakPos, true) + FixedField(At(d.peakLevel, e), 9, d.peakDecimals));
    } else {
      f.Line(time(d.refPos, true) + FixedField(At(d.refLevel, e), 9, 2) + time(d.peakPos) +
             FixedField(At(d.peakLevel, e), 9, 2) + time(d.endPos) +
             FixedField(At(d.endLevel, e), 9, 2));
    }
  }
  return Finish(f, error);
}

namespace {

// A trace table over the zoom window of a trace of `length` samples.
TraceTableData ZoomTraceTable(int32_t length) {
  // Only the zoom sample window is set here; each caller adds its columns.
  return {.dt = rec.SampleInterval,
          .first = view.ZoomFirstSample,
          .last = view.ZoomLastSample,
          .length = length};
}

// The peaks of the events in the zoom window, of `count` events stored.
EventTableData ZoomEventTable(int32_t count) {
  // The peak arrays are shared by the mEPSC and MEA event tables. Callers add the reference and
  // end arrays or set peak-only.
  return {.dt = rec.SampleInterval,
          .first = view.ZoomFirstItem,
          .last = view.ZoomLastItem,
          .count = count,
          .peakPos = ev.EventPeakPos,
          .peakLevel = ev.EventPeakLevel};
}

}  // namespace

TraceTableData MepscTraceFromStores() {
  TraceTableData d = ZoomTraceTable(rec.TraceLength);
  // Column order is Im, then Vm when there are at least two channels and a non-zero holding value,
  // then BaseLn when cfg.MAlgorithm is 3 and scratch exists, then SmIm.
  d.columns.push_back({"       Im", "     [pA]", rec.ImTrace});
  if (rec.ChannelCount >= 2 && mepsc.MepscVhold != 0)
    d.columns.push_back({"       Vm", "     [mV]", rec.VmTrace});
  if (cfg.MAlgorithm == 3 && rec.TraceScratch)
    d.columns.push_back({"   BaseLn", "     [pA]", rec.TraceScratch});
  d.columns.push_back({"     SmIm", "     [pA]", rec.ImWork});
  return d;
}

EventTableData MepscEventsFromStores() {
  // The count is clamped to the event arrays' capacity, so rows never index past them.
  EventTableData d = ZoomEventTable(std::clamp(mepsc.MepscEventCount, 0, kEventCapacity));
  d.refPos = ev.EventRefPos;
  d.refLevel = ev.EventRefLevel;
  d.endPos = ev.EventEndPos;
  d.endLevel = ev.EventEndLevel;
  return d;
}

TraceTableData SpTTraceFromStores() {
  // Without samples the length is 0 and only the header lines are written.
  TraceTableData d = ZoomTraceTable(rec.TraceHasSamples ? rec.TraceLength : 0);
  d.columns.push_back({"       Vm", "     [mV]", rec.VmTrace});
  // A current column only where a current channel was read: never a column
  // of zeros for a channel the recording does not have.
  if (rec.ImChannel[0] != kNoChannel && rec.ImTrace && rec.ImTrace != rec.VmTrace)
    d.columns.push_back({"       Im", "     [pA]", rec.ImTrace});
  return d;
}

TraceTableData MEATraceFromStores(float baseline, float threshold) {
  TraceTableData d = ZoomTraceTable(rec.TraceLength);
  d.timeName = "       Time";
  d.columns.push_back({"        V", "     [μV]", TraceSlot(1, 0), 9, 3});
  d.thin = true;
  d.baseline = baseline;
  // Example: baseline 2 and threshold -18 give a band of 0.7 × 20 = 14.
  d.band = static_cast<float>(0.7 * std::fabs(static_cast<double>(threshold) - baseline));
  return d;
}

EventTableData MEASpikesFromStores() {
  // The 64-bit count is clamped before it is narrowed, so a large count cannot wrap. The peak-only
  // defaults give the V [μV] column with 3 decimals.
  EventTableData d = ZoomEventTable(
      static_cast<int32_t>(std::clamp<int64_t>(ev.MEASpikeCount, 0, kEventCapacity)));
  d.peakOnly = true;
  return d;
}

// ---- voltage clamp ---------------------------------------------------------------------------

bool WriteVCTraces(const fs::path& path, const VCTraceExportData& d, std::string& error) {
  std::vector<TracePair> pairs;
  // Each step's column is named from its command voltage, rounded half up, e.g. -60.4 gives
  // "I(-60)". Current comes first and voltage second, the reverse of the I-V order.
  for (const auto& s : d.steps)
    pairs.push_back(
        {"I(" + std::to_string(RoundHalfUp(s.vcmd)) + ")", s.current, s.voltage, s.length});
  return WriteTracePairs(path, pairs, "    Vstep", "     [pA]     [mV]", d.rows, d.sampleInterval,
                         d.markerPre, error);
}

VCTraceExportData VCTracesFromStores(bool single, int32_t selected) {
  VCTraceExportData d;
  d.sampleInterval = rec.SampleInterval;
  d.markerPre = markers.MarkerPre;
  // Rows are capped to kEventWindowSamples, which is also each step's length.
  d.rows = std::min<int64_t>(RowsFor(static_cast<double>(markers.MaxMarkerDuration) +
                                         markers.MarkerPost + markers.MarkerPre,
                                     rec.SampleInterval),
                             kEventWindowSamples);
  std::vector<int> steps;
  const int count = std::min(markers.Level4Count, kMaxEpisodes);
  if (single) {
    // A selection outside 1..count leaves no steps, so the file holds only its header.
    if (selected >= 1 && selected <= count) steps.push_back(selected);
  } else {
    for (int s = std::max(1, view.FirstVisibleItem); s <= std::min(view.LastVisibleItem, count);
         ++s)
      steps.push_back(s);
  }
  for (int s : steps) {
    VCTraceExportData::Step w;
    w.vcmd = vc.VCVcmd[s];
    // The current comes from window 4 when cfg.LeakSub is set, else window 0. The voltage always
    // comes from window 1.
    w.current = EventWindowData(cfg.LeakSub ? 4 : 0, s);
    w.voltage = EventWindowData(1, s);
    w.length = kEventWindowSamples;
    d.steps.push_back(w);
  }
  return d;
}

std::string VCExportFileName(const std::string& name, bool single, int32_t selected) {
  if (!single) return name + ".TRC";
  // The step number is zero-padded to three digits: 7 gives ".T007", 1234 gives ".T1234", and a
  // negative selection gives ".T000".
  std::string n = std::to_string(std::max(selected, 0));
  if (n.size() < 3) n.insert(0, 3 - n.size(), '0');
  return name + ".T" + n;
}

// ---- the menu commands ----------------------------------------------------------------------

namespace {
// Only the fixed message is shown on failure; the writer's error text goes unused.
template <typename Data, typename Writer>
bool Export(const fs::path& path, const Data& d, Writer write, const char* message) {
  std::string error;
  if (write(path, d, error)) return true;
  ShowExportFailure(message);
  return false;
}
}  // namespace

bool ExportIVTraces(const fs::path& folder, const std::string& name) {
  return Export(folder / (name + ".TRC"), IVTraceDataFromStores(), WriteIVTraces,
                kTraceExportError);
}

bool ExportIVSpikeTimes(const fs::path& folder, const std::string& name) {
  return Export(folder / (name + ".ASC"), IVSpikeTimesFromStores(), WriteIVSpikeTimes,
                kTraceExportError);
}

bool ExportAPWaveforms(const fs::path& folder, const std::string& name, int sweep, int count) {
  return Export(folder / (name + ".APS"), APWaveformsFromStores(sweep, count), WriteAPWaveforms,
                kTraceExportError);
}

bool ExportMEPSCTrace(const fs::path& folder, const std::string& name) {
  // When the trace file fails, the event file is not attempted, so only the trace error is shown.
  if (!Export(folder / (name + ".TRC"), MepscTraceFromStores(), WriteTraceTable, kTraceExportError))
    return false;
  return Export(folder / (name + ".EVS"), MepscEventsFromStores(), WriteEventTable,
                kEventExportError);
}

bool ExportMEATrace(const fs::path& folder, const std::string& name, float baseline,
                    float threshold) {
  if (!Export(folder / (name + ".TRC"), MEATraceFromStores(baseline, threshold), WriteTraceTable,
              kTraceExportError))
    return false;
  return Export(folder / (name + ".EVS"), MEASpikesFromStores(), WriteEventTable,
                kEventExportError);
}

bool ExportSpTTrace(const fs::path& folder, const std::string& name) {
  return Export(folder / (name + ".TRC"), SpTTraceFromStores(), WriteTraceTable, kTraceExportError);
}

bool ExportVCTraces(const fs::path& folder, const std::string& name, bool single,
                    int32_t selected) {
  return Export(folder / VCExportFileName(name, single, selected),
                VCTracesFromStores(single, selected), WriteVCTraces, kTraceExportError);
}

}  // namespace ovn
