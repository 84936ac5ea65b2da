// "Export plot data" of the spike-train plot boxes: the numbers behind the
// plot of one box as a text file "<name>.PL<box>" (and, for the correlation
// matrix, the electrode pairs in "<name>.PL<box>1"), for the plot codes 207
// (SDF spectrum), 219 (SDF correlation), 221 (coherence) and 222 (ISI symbol
// histogram); any other code writes line 1 only. TAB-separated fields.
// Files are written whole or not at all (export_file.h). GUI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace ovn {

struct PlotExportData {
  int code = 0;
  bool multiUnit = false;
  int electrodes = 0;  // n, at most 64
  // Single train.
  const float* sdfSpectrum = nullptr;  // 1,024 points, 1/ms
  float sdfWidth = 1;                  // s
  const float* symbolHist = nullptr;   // 2^symbolSize counts
  // Multi-unit.
  const float* muaSpectra = nullptr;               // [electrode][401], points 0..399
  float spectrumMinFreq = 0, spectrumMaxFreq = 0;  // Hz
  const float* sdfCorr = nullptr;                  // [64][64], row electrode first
  const float* spectrumCorr = nullptr;             // [64][64]
  const float* muaSymbolHist = nullptr;            // electrode e's histogram at e x muaSymbolStride
  int64_t muaSymbolStride = 0;
  int symbolSize = 8;  // 2..9
};

// Writes `path` and, for code 219, `pairPath` after it. A missing array
// writes the names lines only. False with the reason when either file
// cannot be written (the main file stays complete when only the pair file
// fails).
bool WritePlotData(const std::filesystem::path& path, const std::filesystem::path& pairPath,
                   const PlotExportData& d, std::string& error);

// The data of the spike-train stores for `code`: the single train's, the
// multi-unit store's matrices, and in the multi-unit view its spectra.
PlotExportData PlotDataFromStores(int code);

// The menu command for box `box` (1..4): writes "<name>.PL<box>" into
// `folder` (line 1 only for a code that is not exported); shows "Error
// attempting trace export." and "Is the output folder read-only?" when the
// file or the pair file of code 219 cannot be written.
bool ExportPlotData(const std::filesystem::path& folder, const std::string& dataFileName, int box,
                    const PlotExportData& d);

}  // namespace ovn
