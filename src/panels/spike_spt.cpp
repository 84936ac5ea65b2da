/*
 * Paints panel 7 of the spike-train task and its plate map. DrawSpikeSpT picks by whether the
 * recording has a sampled trace: TraceDisplay (an overlay of spike waveforms and/or their phase
 * plot) or ReturnMap (successive interspike intervals). DrawPlateMap colours cells by the spike
 * counts of the plate store. The Paint entry points run these scenes through Frame, which resizes
 * and clears the bitmap, draws the scene and copies the bitmap onto the paint box. PlateMapLayout
 * and PlateMapGeometry serve both the drawing and PlateMapCellAt, so a click maps to the cell that
 * was drawn.
 */
#include "panels/spike_spt.h"

#include <algorithm>
#include <cmath>

#include "analysis/mua/mua_store.h"
#include "drawing/axes.h"
#include "drawing/notes.h"
#include "drawing/panel_coords.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/view_state.h"

namespace ovn {

namespace {

constexpr int kPanel = kSpikePanel;
constexpr int kShownSpikes = 20;
constexpr Argb kReturnMapColor = 0xFF0000FF;
constexpr Argb kWhite = 0xFFFFFFFF;

SizeF Size(int w, int h) {
  return {static_cast<float>(w), static_cast<float>(h)};
}

// SpikeCount is cut to 0 .. kEventCapacity, so loops over spikes never index past the event
// arrays.
int32_t Spikes() {
  return std::clamp<int32_t>(ev.SpikeCount, 0, kEventCapacity);
}

// The counts of the present plate and its electrodes per well; nullptr for
// another plate size.
const int32_t* PlateCounts(int& perWell) {
  // perWell is 0 for a plate size that has no electrode table, and callers take that as no counts.
  perWell = MEAElectrodesPerWell(rec.PlateWells);
  // The first count of the plate's table is where the table begins.
  return perWell ? MEASpikeCountRef(rec.PlateWells, 0, 0, 0) : nullptr;
}

int32_t Count(int well, int electrode) {
  int perWell = 0;
  const int32_t* counts = PlateCounts(perWell);
  // Any well or electrode outside the plate, or a plate without a table, counts as 0.
  if (!counts || electrode < 0 || electrode >= perWell || well < 0 || well >= rec.PlateWells)
    return 0;
  // Any sub-channel other than 1 reads sub-channel 0.
  const int sub = rec.CurrentSubChannel == 1 ? 1 : 0;
  // Without the spikes of the ignored sections.
  return static_cast<int32_t>(PlateSpikeCount(rec.PlateWells, well, electrode, sub));
}

int32_t WellSum(int well) {
  int perWell = 0;
  PlateCounts(perWell);
  // The sum is taken in 64 bits and capped at INT32_MAX, so many large counts cannot wrap. With no
  // table, perWell stays 0 and the sum is 0.
  int64_t sum = 0;
  for (int e = 0; e < perWell; ++e) sum += Count(well, e);
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

int ElectrodesInUse() {
  // Capped at kMaxElectrodes, which keeps the loops over electrodes within that bound.
  return std::clamp(rec.ElectrodesInUse, 0, kMaxElectrodes);
}

// The slope of the trace at j (mV/ms); the caller keeps 1 <= j <= n - 2.
double Slope(const float* v, int64_t j) {
  // Central difference over two samples. dt is in seconds, so 2000 * dt is the span in ms. At dt =
  // 0.0001 s, a rise of 2 mV from j - 1 to j + 1 gives 2 / 0.2 = 10 mV/ms.
  return (static_cast<double>(v[j + 1]) - v[j - 1]) / (2000 * rec.SampleInterval);
}

// Waveform overlay and phase plot of the first 20 spikes of the zoom window.
void TraceDisplay(Canvas& c, int width, int height) {
  const float* v = rec.VmTrace;
  const int64_t n = rec.TraceLength;
  const double dt = rec.SampleInterval;
  if (!v || n < 1 || !(dt > 0)) {
    DrawSpikePanelNote(c, "No spike");
    return;
  }
  // Window sizes in samples: at dt = 0.0001 s, 4 ms before the peak is 40 samples and 8 ms after
  // it is 80.
  const int64_t before = static_cast<int64_t>(std::floor(4 / (1000 * dt)));
  const int64_t after = static_cast<int64_t>(std::floor(8 / (1000 * dt)));
  const int32_t first = std::max<int32_t>(view.ZoomFirstItem, 0);
  // Bounded by the zoom window, the last stored spike and first + 19, so at most 20 spikes are
  // read.
  const int32_t last =
      std::min<int32_t>({view.ZoomLastItem, Spikes() - 1, first + kShownSpikes - 1});
  // Sentinel extremes: if no sample is scanned, vMin stays above vMax.
  double vMin = 1000, vMax = -1000, sMin = 1000, sMax = -1000;
  for (int32_t i = first; i <= last; ++i) {
    const int64_t peak = ev.EventPeakPos[i];
    // j0 >= 1 and j1 <= n - 2 give every scanned sample both neighbours for Slope.
    const int64_t j0 = std::max<int64_t>(peak - before, 1);
    const int64_t j1 = std::min<int64_t>(peak + after - 1, n - 2);
    for (int64_t j = j0; j <= j1; ++j) {
      vMin = std::min<double>(vMin, v[j]);
      vMax = std::max<double>(vMax, v[j]);
      const double s = Slope(v, j);
      sMin = std::min(sMin, s);
      sMax = std::max(sMax, s);
    }
  }
  // Without a spike (or with windows that hold no sample with two
  // neighbours) there is no data range.
  const bool none = last < first || vMin > vMax;
  PanelCoords& p = Panel(kPanel);
  if (cfg.IVSpikeVm) {
    // X runs in samples from -before to +after of the peak, without flooring. The axes relabel it
    // in ms by multiplying by 1000 * dt.
    SetPanelRange(Size(width, height), kPanel, -4 / (1000 * dt), 8 / (1000 * dt), none ? 0 : vMin,
                  none ? 1 : vMax);
    if (none) {
      DrawSpikePanelNote(c, "No spike");
    } else {
      DrawAxes(c, kPanel, static_cast<float>(p.XMin * 1000 * dt),
               static_cast<float>(p.XMax * 1000 * dt), static_cast<float>(p.YMin),
               static_cast<float>(p.YMax), false);
      c.SetStrokeColor(cfg.TraceColorSpT);
      for (int32_t i = first; i <= last; ++i) {
        const int64_t peak = ev.EventPeakPos[i];
        // Each window is cut to 0 .. n - 1. Sample j is drawn at XMin + (j - start), so each drawn
        // window begins at the plot's left edge.
        const int64_t start = std::max<int64_t>(0, static_cast<int64_t>(std::floor(p.XMin)) + peak);
        const int64_t end =
            std::min<int64_t>(n - 1, static_cast<int64_t>(std::floor(p.XMax)) + peak);
        // Segments join j and j + 1 for j up to end - 2.
        for (int64_t j = start; j <= end - 2; ++j)
          c.DrawLine({XPx(p, p.XMin + (j - start)), YPx(p, v[j])},
                     {XPx(p, p.XMin + (j + 1 - start)), YPx(p, v[j + 1])}, 1);
      }
    }
  }
  // With both flags set, this sets the panel range again, so the phase plot's range is the one
  // left in panel 7.
  if (cfg.IVSpike1stDer) {
    if (none) {
      SetPanelRange(Size(width, height), kPanel, 0, 1, 0, 1);
      DrawSpikePanelNote(c, "No spike");
      return;
    }
    const double dv = vMax - vMin, ds = sMax - sMin;
    // A 5% margin on each side: V from -70 to 30 mV (dv = 100) gives an X range of -75 .. 35.
    SetPanelRange(Size(width, height), kPanel, vMin - 0.05 * dv, vMax + 0.05 * dv, sMin - 0.05 * ds,
                  sMax + 0.05 * ds);
    DrawAxes(c, kPanel, static_cast<float>(p.XMin), static_cast<float>(p.XMax),
             static_cast<float>(p.YMin), static_cast<float>(p.YMax), false);
    c.SetStrokeColor(cfg.TraceColorSpT);
    for (int32_t i = first; i <= last; ++i) {
      const int64_t peak = ev.EventPeakPos[i];
      // Both ends of a segment need their two neighbours.
      const int64_t j0 = std::max<int64_t>(peak - before, 1);
      // j1 + 1 <= n - 1 and j <= n - 3 keep j + 1 at most n - 2, the last sample with a right
      // neighbour.
      const int64_t j1 = std::min<int64_t>(peak + after, n - 1) - 1;
      for (int64_t j = j0; j <= std::min<int64_t>(j1, n - 3); ++j)
        c.DrawLine({XPx(p, v[j]), YPx(p, Slope(v, j))}, {XPx(p, v[j + 1]), YPx(p, Slope(v, j + 1))},
                   1);
    }
  }
}

void ReturnMap(Canvas& c, int width, int height, float isiMax) {
  PanelCoords& p = Panel(kPanel);
  const int32_t n = Spikes();
  // The map needs at least two items in the zoom window and an interval series.
  if (n == 0 || view.ZoomFirstItem >= view.ZoomLastItem || !ev.ISISeries) {
    DrawSpikePanelNote(c, "No spike");
    return;
  }
  // The first draw after an analysis sets 0 .. isiMax and clears the flag, so later draws keep
  // whatever Y range the panel then holds.
  if (p.Autoscale) {
    p.YFrom = 0;
    p.YTo = isiMax;
    p.Autoscale = 0;
  }
  // X copies Y, so the map is square in seconds.
  p.XFrom = p.YFrom;
  p.XTo = p.YTo;
  SetPanelRange(Size(width, height), kPanel, p.XFrom, p.XTo, p.YFrom, p.YTo);
  // q is zoom items per pixel of plot height, and the dot diameter falls from 4 px to 2 px as q
  // grows: 300 items over 200 px give q = 1.5 and d = 3. Without plot height, q is huge and d = 2.
  const double q =
      p.PlotHeight > 0 ? (view.ZoomLastItem - view.ZoomFirstItem + 1.0) / p.PlotHeight : 1e9;
  const float d = q < 0.5 ? 4 : q < 1 ? 3.5f : q < 2 ? 3 : q < 4 ? 2.5f : 2;
  const float r = d / 2;
  DrawAxes(c, kPanel, static_cast<float>(p.XMin), static_cast<float>(p.XMax),
           static_cast<float>(p.YMin), static_cast<float>(p.YMax), false);
  c.SetStrokeColor(kReturnMapColor);
  c.SetFillColor(kReturnMapColor);
  c.SetStrokeWidth(p.DotThickness);
  // The series holds n - 1 intervals: the pair (j, j + 1) exists up to n - 3.
  const int32_t first = std::max<int32_t>(view.ZoomFirstItem, 0);
  const int32_t last = std::min<int32_t>(view.ZoomLastItem, n - 3);
  for (int32_t j = first; j <= last; ++j) {
    const double x = ev.ISISeries[j], y = ev.ISISeries[j + 1];
    if (!(x >= p.YMin && x <= p.YMax && y >= p.YMin && y <= p.YMax)) continue;  // NaN too
    // An interval across an ignored section is 0 and no point of the map.
    if (view.IgnoredCount > 0 && (x == 0 || y == 0)) continue;
    const float px = XPx(p, x), py = YPx(p, y);
    c.FillEllipse({px - r, py - r, px + r, py + r}, 1);
  }
}

template <class Scene>
void Frame(Bitmap& bitmap, Canvas& box, int width, int height, Scene scene) {
  // Every paint resizes and clears the whole bitmap before the scene, so nothing of an earlier
  // paint stays. The full rectangle is then copied to the box.
  const RectF all{0, 0, static_cast<float>(width), static_cast<float>(height)};
  bitmap.SetSize(width, height);
  Canvas& c = bitmap.GetCanvas();
  c.Clear(Panel(kPanel).BackColor);
  scene(c);
  box.DrawBitmap(bitmap, all, all, 1);
}

}  // namespace

// Plates get fixed grids. A single well gets the smallest listed grid that holds ElectrodesInUse,
// where any count above 48 other than 60 falls to 8 x 8. Other plate sizes give 0 x 0.
PlateLayout PlateMapLayout() {
  switch (rec.PlateWells) {
    case 24:
      return {6, 4};
    case 48:
      return {8, 6};
    case 96:
      return {12, 8};
    case 1:
      break;
    default:
      return {};
  }
  const int e = ElectrodesInUse();
  if (e < 1) return {};
  if (e <= 4) return {2, 2};
  if (e <= 6) return {3, 2};
  if (e <= 12) return {4, 3};
  if (e <= 16) return {4, 4};
  if (e <= 24) return {6, 4};
  if (e <= 48) return {8, 6};
  if (e == 60) return {10, 6};
  return {8, 8};
}

PlateGeometry PlateMapGeometry(const PlateLayout& l, int width, int height) {
  PlateGeometry g;
  if (l.columns < 1 || l.rows < 1) return g;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // The side fits both directions with at least 5 px on each side: 400 x 300 px with 12 x 8 cells
  // gives min(290 / 8, 390 / 12) = 32.5, left = 5 and top = 20.
  g.side = std::max(0.0f, std::min((h - 10) / l.rows, (w - 10) / l.columns));
  g.left = (w - g.side * l.columns) / 2;
  g.top = (h - g.side * l.rows) / 2;
  return g;
}

int PlateMapCellAt(float x, float y, int width, int height) {
  const PlateLayout l = PlateMapLayout();
  const PlateGeometry g = PlateMapGeometry(l, width, height);
  if (!(g.side > 0)) return -1;
  // floor gives points left of or above the grid negative indices, which the check rejects. The 2
  // px gap drawn after a one-well cell still belongs to that cell here.
  const double c = std::floor((x - g.left) / g.side), r = std::floor((y - g.top) / g.side);
  if (c < 0 || c >= l.columns || r < 0 || r >= l.rows) return -1;
  return static_cast<int>(r) * l.columns + static_cast<int>(c);
}

std::string PlateMapTitle() {
  return rec.PlateWells < 2 ? "Channels/units" : "Plate map (wells)";
}

int32_t PlateMapMaxCount() {
  int32_t m = 0;
  // The maximum is the top of the colour ramp; an unsupported plate gives 0.
  if (rec.PlateWells == 1) {
    for (int e = 0; e < ElectrodesInUse(); ++e) m = std::max(m, Count(0, e));
  } else {
    int perWell = 0;
    if (!PlateCounts(perWell)) return 0;
    for (int w = 0; w < rec.PlateWells; ++w) m = std::max(m, WellSum(w));
  }
  return m;
}

void DrawSpikeSpT(Canvas& c, int width, int height, float isiMax) {
  // A sampled trace selects the waveform scenes; spike times alone select the return map.
  if (rec.TraceHasSamples)
    TraceDisplay(c, width, height);
  else
    ReturnMap(c, width, height, isiMax);
}

void DrawPlateMap(Canvas& c, int width, int height) {
  const PlateLayout l = PlateMapLayout();
  const PlateGeometry g = PlateMapGeometry(l, width, height);
  const int32_t m = PlateMapMaxCount();
  c.SetFontSize(12);
  c.SetStrokeColor(kSilver);
  c.SetFillColor(kWhite);
  // The font and colours are set even when no cell fits.
  if (!(g.side > 0)) return;
  const float o = g.side;
  const bool oneWell = rec.PlateWells == 1;
  const bool names = oneWell && ElectrodesInUse() <= 16;
  for (int r = 1; r <= l.rows; ++r) {
    for (int col = 1; col <= l.columns; ++col) {
      // Row-major from 0, the same index PlateMapCellAt returns.
      const int index = (r - 1) * l.columns + col - 1;
      const float x = g.left + (col - 1) * o, y = g.top + (r - 1) * o;
      if (oneWell) {
        // Cells are drawn 2 px short on the right and bottom, which leaves a gap between
        // neighbours.
        const RectF cell{x, y, x + o - 2, y + o - 2};
        c.SetFillColor(RampColor(Count(0, index), m));
        c.FillRoundRect(cell, 4, 1);
        c.SetFillColor(kWhite);
        c.FillText(cell, std::to_string(index), TextAlign::Center, TextAlign::Center, 1);
        // Names go 16 px below the number, only with at most 16 electrodes in use and a non-empty
        // name.
        if (names && index < kMaxElectrodes && !rec.ElectrodeNames[index].empty())
          c.FillText({cell.left, cell.top + 16, cell.right, cell.bottom + 16},
                     rec.ElectrodeNames[index], TextAlign::Center, TextAlign::Center, 1);
      } else {
        const RectF cell{x, y, x + o, y + o};
        c.SetFillColor(RampColor(WellSum(index), m));
        c.FillEllipse(cell, 1);
        c.SetStrokeColor(kSilver);
        c.DrawEllipse(cell, 1);
        // CurrentWell is compared with the 0-based index, while the label shows index + 1.
        if (index == rec.CurrentWell) {
          c.SetStrokeColor(kWhite);
          c.DrawEllipse({x + 4, y + 4, x + o - 4, y + o - 4}, 1);
        }
        c.SetFillColor(kWhite);
        c.FillText(cell, std::to_string(index + 1), TextAlign::Center, TextAlign::Center, 1);
      }
    }
  }
}

void PaintSpikeSpT(Bitmap& bitmap, Canvas& box, int width, int height, float isiMax) {
  // Before a recording is loaded, neither the bitmap nor the box is touched.
  if (!rec.DataLoaded) return;
  Frame(bitmap, box, width, height, [&](Canvas& c) { DrawSpikeSpT(c, width, height, isiMax); });
}

void PaintPlateMap(Bitmap& bitmap, Canvas& box, int width, int height) {
  if (!rec.DataLoaded) return;
  Frame(bitmap, box, width, height, [&](Canvas& c) { DrawPlateMap(c, width, height); });
}

}  // namespace ovn
