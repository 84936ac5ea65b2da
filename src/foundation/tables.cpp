/*
 * Fills the single shared tables instance and guards its two 1-based lookups. InitShared runs the
 * settings defaults and then the colour, kernel, 2-D Gaussian and sine/cosine builders, while
 * BuildPlotTitles is a separate call. PlotCode, SetPlotCode and PlotTitle turn out-of-range
 * arguments into 0, no change or empty text instead of indexing outside the arrays. Each builder
 * rewrites all of its own arrays, so running one again gives the same contents.
 */
#include "foundation/tables.h"

#include <cmath>
#include <numbers>

#include "foundation/settings.h"

namespace ovn {

// As a namespace-scope object it starts zeroed, with empty strings, so PlotTitle returns empty
// text until BuildPlotTitles runs.
SharedTables tables;

// Row-major index: task 2, slot 3 reads element 8 + 2 = 10.
int16_t PlotCode(int task, int slot) {
  if (task < 1 || task > 5 || slot < 1 || slot > kPlotSlots) return 0;
  return tables.PlotCodeTable[(task - 1) * kPlotSlots + slot - 1];
}

void SetPlotCode(int task, int slot, int16_t code) {
  if (task < 1 || task > 5 || slot < 1 || slot > kPlotSlots) return;
  tables.PlotCodeTable[(task - 1) * kPlotSlots + slot - 1] = code;
}

// The static empty string gives a reference that stays valid for codes such as 0 or 307.
const std::string& PlotTitle(int code) {
  static const std::string empty;
  if (code < 1 || code > kPlotTitleCount) return empty;
  return tables.PlotTitles[code - 1];
}

void BuildPlotTitles() {
  static const char* const iv[] = {
      "Voltage deflection vs. current [mV vs. pA]",
      "Resistance vs. current [MOhm vs. pA]",
      "Voltage sag and ADP vs. current [mV vs. pA]",
      "Relative voltage sag and ADP [% vs. pA]",
      "Spike number vs. current [# vs. pA]",
      "First spike latency [ms vs. pA]",
      "Membrane time constant [ms vs. pA]",
      "Estimated membrane capacitance [pF vs. pA]",
      "Spike amplitude [mV vs. #]",
      "Spike threshold [mV vs. #]",
      "Spike half-width [ms vs. #]",
      "Time-to-peak [ms vs. #]",
      "Spike fall time [ms vs. #]",
      "Spike AHP [mV vs. #]",
      "Phase of minimum Vm [- vs. #]",
      "Spike times [# vs. s]",
      "Interspike intervals [s vs. #]",
      "ISI contrast [- vs. #]",
      "ISI burstiness [- vs. pA]",
      "ISI accomodation [- vs. pA]",
      "Time-to-kink [ms vs. #]",
      "Spike maximum upshoot slope [mV/ms]",
      "Spike maximum return slope [mV/ms]",
      "Spike maximum upshoot phase [-]",
      "Spike maximum return phase [-]",
      "Maximal 2nd derivative on kink [mV/ms2]",
      "AP initial phase slope [1/ms]",
      "Phase slope on kink [1/ms]",
  };
  static const char* const mepsc[] = {
      "mEPSC interevent intervals [s vs. s]",
      "mEPSC amplitude [pA vs. s]",
      "mEPSC rise time [ms vs. s]",
      "mEPSC fall time [ms vs. s]",
      "mEPSC decay time constant [ms vs. s]",
      "mEPSC rise time constant [ms vs. s]",
      "mEPSC decay time constant [ms vs. s]",
      "mEPSC area [fC vs. s]",
      "mEPSC normalized area [fC/pA vs. s]",
      "Interevent histogram",
      "Amplitude histogram",
      "Event area histogram",
  };
  static const char* const spt[] = {
      "Interspike intervals [s vs. s]",
      "ISI differences [s vs. s]",
      "ISI return map [s vs. s]",
      "ISI histogram [# vs. #]",
      "Joint ISI histogram [# vs. s]",
      "Spike density [Hz vs. s]",
      "SDF Fourier-amplitude [s vs. Hz]",
      "SDF spectrogram [Hz vs. s]",
      "Burst cycle period [s vs. s]",
      "Intraburst spike frequency [Hz vs. s]",
      "Burst length [s vs. s]",
      "Duty cycle [s vs. s]",
      "No. of spikes within bursts [# vs. s]",
      "Burstiness [- vs. s]",
      "Average burst waveform [Hz vs. s]",
      "Relative spike area [- vs. s]",
      "Colormap of SDF",
      "ISI return map density",
      "Correlation coefficient from SDF",
      "Burst synchronization index",
      "Coherence from SDF",
      "ISI symbol histogram",
      "Joint ISI symbol histogram",
  };
  static const char* const vc[] = {
      "Current maximum [pA vs. mV]",
      "Time-to-peak [ms vs. mV]",
      "Leakage membrane resistance [MOhm vs. mV]",
      "Current amplitude [pA vs. mV]",
      "Half-activation time [ms]",
      "Capacitance peak [pA vs. mV]",
  };
  // Clearing first keeps codes outside the four ranges, such as 29..100, empty.
  for (auto& t : tables.PlotTitles) t.clear();
  // Copies n titles to codes first..first + n - 1. Each count below must equal its array's length,
  // and the voltage-clamp block ends exactly at code 306.
  auto put = [](int first, const char* const* titles, int n) {
    for (int k = 0; k < n; ++k) tables.PlotTitles[first - 1 + k] = titles[k];
  };
  put(1, iv, 28);
  put(101, mepsc, 12);
  put(201, spt, 23);
  put(301, vc, 6);
}

void SetDefaultColors() {
  // Zoom level k is 100 x 0.75^k percent: 100, 75, 56.25, down to about 1.3 at level 15.
  for (int k = 0; k < 16; ++k) tables.ViewportSizes[k] = 100.0 * std::pow(0.75, k);
  const uint32_t roi[6] = {0xFF87CEEB, 0xFFFF6347, 0xFF008000, 0xFFFFA500, 0xFF800080, 0xFF00FF00};
  // Entry 0 stays 0 because tasks are numbered 1..5.
  const uint32_t task[6] = {0, 0xFF4DCDF6, 0xFFFFADAD, 0xFFEADC58, 0xFFDDA0DD, 0xFFFFDAB9};
  const uint32_t excel[6] = {0x00FACE87, 0x008080F0, 0x0098FB98,
                             0x0020A5DA, 0x00EE82EE, 0x00C0C0C0};
  const uint32_t cycleMain[8] = {0xFF00008B, 0xFFDC143C, 0xFF008000, 0xFFFFD700,
                                 0xFF1E90FF, 0xFFFF69B4, 0xFFADFF2F, 0xFF008B8B};
  const uint32_t cycleAlt1[8] = {0xFF006400, 0xFFFF4500, 0xFF00BFFF, 0xFFDAA520,
                                 0xFFFF00FF, 0xFF00FFFF, 0xFFA0522D, 0xFF4B0082};
  const uint32_t cycleAlt2[8] = {0xFF00BFFF, 0xFF00FFFF, 0xFF006400, 0xFFDAA520,
                                 0xFFFF4500, 0xFFA52A2A, 0xFFFF00FF, 0xFF4B0082};
  for (int k = 0; k < 6; ++k) {
    tables.RoiPalette[k] = roi[k];
    tables.TaskColors[k] = task[k];
    tables.ExcelColorTable[k] = excel[k];
  }
  // All three palettes share entry 0. From entry 1 each repeats its 8-colour cycle, so
  // PaletteMain[9] equals PaletteMain[1] and PaletteMain[63] is cycleMain[6].
  tables.PaletteMain[0] = tables.PaletteAlt1[0] = tables.PaletteAlt2[0] = 0xFFDCDCDC;
  for (int k = 1; k < 64; ++k) tables.PaletteMain[k] = cycleMain[(k - 1) % 8];
  for (int k = 1; k < 32; ++k) {
    tables.PaletteAlt1[k] = cycleAlt1[(k - 1) % 8];
    tables.PaletteAlt2[k] = cycleAlt2[(k - 1) % 8];
  }
  // SetDefaults runs before this in InitShared, so these trace colours are the ones left in cfg.
  cfg.TraceColorIV = cfg.TraceColorMEPSC = cfg.TraceColorSpT = 0xFF2F4F4F;
}

// Rows 1..7 are zeroed first, so rows 6 and 7 and the part of each row outside its shape stay 0.
// Index i is offset j = i - 200 from the centre.
void BuildKernels() {
  const double pi = std::numbers::pi;
  for (int row = 1; row <= kKernelRows; ++row)
    for (int i = 0; i < kKernelLength; ++i) tables.KernelTable[row][i] = 0.0f;
  for (int i = 0; i < kKernelLength; ++i) {
    const int j = i - 200;
    tables.KernelTable[1][i] = static_cast<float>(std::exp(-double(j) * j / 3606.738));
    if (j >= -100 && j <= 100) {
      // Row 2 is cos²(2πj/400): 1 at j = 0 and 0 at j = ±100. Row 3 is a triangle over the same
      // span, 0.5 at j = ±50.
      double c = std::cos(2 * pi * j / 400.0);
      tables.KernelTable[2][i] = static_cast<float>(c * c);
      tables.KernelTable[3][i] = static_cast<float>(j <= 0 ? j / 100.0 + 1.0 : 1.0 - j / 100.0);
    }
    if (j >= -50 && j <= 50) tables.KernelTable[4][i] = 1.0f;
    // Row 5 is one-sided. With b = (j + 87)/87 it is 20.0857 b³ e^(-3b), which peaks at b = 1 (j =
    // 0) at about 1 and runs on to j = 200.
    if (j >= -87) {
      double b = (j + 87) / 87.0;
      tables.KernelTable[5][i] = static_cast<float>(20.0857 * b * b * b * std::exp(-3 * b));
    }
  }
}

// Uses the same exponent as kernel row 1 on both axes, so [i][j] is row1[i] x row1[j] up to float
// rounding, with 1 at [200][200].
void BuildGauss2D() {
  for (int i = 0; i < kKernelLength; ++i)
    for (int j = 0; j < kKernelLength; ++j) {
      double di = i - 200, dj = j - 200;
      tables.Gauss2DTable[i][j] = static_cast<float>(std::exp(-(di * di + dj * dj) / 3606.738));
    }
}

// k = 256 is a quarter period, giving sin 1 and cos about 0.
void BuildSinCosTable() {
  const double pi = std::numbers::pi;
  for (int k = 0; k < kTrigLength; ++k) {
    tables.SinTable[k] = static_cast<float>(std::sin(2 * pi * k / kTrigLength));
    tables.CosTable[k] = static_cast<float>(std::cos(2 * pi * k / kTrigLength));
  }
}

void InitShared() {
  SetDefaults();
  SetDefaultColors();
  BuildKernels();
  BuildGauss2D();
  BuildSinCosTable();
}

}  // namespace ovn
