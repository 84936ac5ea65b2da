// Shared constant tables: spike-density kernels, the 2-D Gaussian of the
// smoothed joint histograms, one period of sine and cosine, plot titles and
// plot codes, colour tables and the version text. Filled once by InitShared;
// only PlotCodeTable changes later (the user's plot choices).
#pragma once

#include <cstdint>
#include <string>

namespace ovn {

inline constexpr const char* VersionText = "23.9.01";

inline constexpr int kKernelRows = 7;      // rows 1..7 (SDFType)
inline constexpr int kKernelLength = 401;  // centre at index 200
inline constexpr int kTrigLength = 1024;
inline constexpr int kPlotTitleCount = 306;  // title of code c at index c - 1
inline constexpr int kPlotSlots = 8;         // per task; slots 1..4 are plot boxes 1..4

struct SharedTables {
  float KernelTable[kKernelRows + 1][kKernelLength] = {};  // row 0 unused
  float Gauss2DTable[kKernelLength][kKernelLength] = {};
  float SinTable[kTrigLength] = {};
  float CosTable[kTrigLength] = {};
  std::string PlotTitles[kPlotTitleCount];
  // Codes [task 1..5][slot 1..8] at index (task - 1) x 8 + slot - 1.
  int16_t PlotCodeTable[5 * kPlotSlots] = {};
  double ViewportSizes[16] = {};  // full-panel viewport in percent per zoom level
  uint32_t RoiPalette[6] = {};
  uint32_t TaskColors[6] = {};       // [1..5]
  uint32_t ExcelColorTable[6] = {};  // blue-green-red order of Excel cell colours
  uint32_t PaletteMain[64] = {};
  uint32_t PaletteAlt1[32] = {};
  uint32_t PaletteAlt2[32] = {};
};

extern SharedTables tables;

// Plot code of plot box `slot` (1..8) of `task` (1..5); 0 when out of range.
int16_t PlotCode(int task, int slot);
void SetPlotCode(int task, int slot, int16_t code);
// Title of a plot code; empty for codes without a title or out of range.
const std::string& PlotTitle(int code);

// The start-up sequence: SetDefaults, SetDefaultColors, BuildKernels,
// BuildGauss2D, BuildSinCosTable, in this order.
void InitShared();
void SetDefaultColors();
void BuildKernels();
void BuildGauss2D();
void BuildSinCosTable();
void BuildPlotTitles();

}  // namespace ovn
