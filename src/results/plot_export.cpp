/*
 * Writes the numbers behind one plot box as a tab-separated text file. WritePlotData picks the
 * lines by plot code and writes them through an AtomicFile that takes effect only on Commit; for
 * code 219 it then writes the electrode-pair file the same way. PlotDataFromStores fills a
 * PlotExportData from the global stores, and ExportPlotData builds both file names and reports a
 * failure. Electrode counts are clamped to 64 in both places to match the 64-by-64 matrix layout.
 */
#include "results/plot_export.h"

#include <algorithm>

#include "analysis/mua/mua_store.h"
#include "analysis/spt/spt_store.h"
#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "results/export_file.h"
#include "results/fixed_fields.h"

namespace ovn {

namespace fs = std::filesystem;

namespace {
// FormatFixed pads to width w; dropping the leading blanks keeps padding out of the tab-separated
// cells.
std::string Trim(double x, int w, int d) {
  return TrimLeadingBlanks(FormatFixed(x, w, d));
}
// Row length of the electrode matrices: entry (j, i) lies at j * 64 + i.
constexpr int kMatrix = 64;
// Floats per electrode in the multi-unit spectra; only points 0..399 are written.
constexpr int kMUASpectrumStride = 401;
}  // namespace

bool WritePlotData(const fs::path& path, const fs::path& pairPath, const PlotExportData& d,
                   std::string& error) {
  AtomicFile f(path);
  if (!f.Open(error)) return false;
  f.Line(ExportFirstLine());
  const int n = std::clamp(d.electrodes, 0, kMatrix);
  // Clamped to 2..9, so the histogram has 4..512 rows; e.g. 8 gives 256.
  const int symbolSize = std::clamp(d.symbolSize, 2, 9);
  const int words = 1 << symbolSize;
  bool pairs = false;
  std::string line;
  switch (d.code) {
    case 207:
      if (!d.multiUnit) {
        f.Line("     Freq.      Amp.");
        f.Line("      [Hz]    [1/ms]");
        // A sdfWidth above 0 keeps the divisor nonzero; point i lies at spectrumMinFreq + i * 2 /
        // (sdfWidth * 1024), e.g. sdfWidth 0.5 gives a step of 2 / 512 ≈ 0.0039 Hz.
        if (d.sdfSpectrum && d.sdfWidth > 0)
          for (int i = 0; i < 1024; ++i)
            f.Line(
                FirstField(d.spectrumMinFreq + i * 2.0 / (static_cast<double>(d.sdfWidth) * 1024),
                           10, 4) +
                FixedField(d.sdfSpectrum[i], 10, 3));
      } else {
        line = "Freq.";
        for (int e = 0; e < n; ++e) line += "\tAmp_" + std::to_string(e);
        f.Line(line);
        line = "[Hz]";
        for (int e = 0; e < n; ++e) line += "\t[1/ms]";
        f.Line(line);
        if (d.muaSpectra)
          for (int i = 0; i < 400; ++i) {
            // Point i lies at spectrumMinFreq + i * spectrumMaxFreq / 400; e.g. a maximum of 100
            // gives a step of 0.25 Hz.
            line = FirstField(i * static_cast<double>(d.spectrumMaxFreq) / 400 + d.spectrumMinFreq,
                              10, 4);
            for (int e = 0; e < n; ++e) {
              line += '\t';
              line += FirstField(d.muaSpectra[e * kMUASpectrumStride + i], 10, 3);
            }
            f.Line(line);
          }
      }
      break;
    case 219:
    case 221: {
      // Code 219 exports the SDF correlation matrix, 221 the spectrum correlation, with the same
      // layout.
      const float* m = d.code == 219 ? d.sdfCorr : d.spectrumCorr;
      line.clear();
      for (int e = 0; e < n; ++e) line += "\tEl_" + std::to_string(e);
      if (d.code == 219) line += "\t";
      f.Line(line);
      if (m)
        for (int j = 0; j < n; ++j) {
          // Each line starts with the row electrode j, then row j's n entries.
          line = std::to_string(j);
          for (int i = 0; i < n; ++i) {
            line += '\t';
            line += Trim(m[j * kMatrix + i], 10, 4);
          }
          f.Line(line);
        }
      pairs = d.code == 219;
      break;
    }
    case 222:
      if (!d.multiUnit) {
        f.Line("DecWord\tCount");
        if (d.symbolHist)
          for (int j = 0; j < words; ++j)
            f.Line(std::to_string(j) + "\t" + Trim(d.symbolHist[j], 10, 0));
      } else {
        line = "DecWord";
        for (int e = 0; e < n; ++e) line += "\tCnt_" + std::to_string(e);
        f.Line(line);
        if (d.muaSymbolHist)
          for (int j = 0; j < words; ++j) {
            line = std::to_string(j);
            for (int e = 0; e < n; ++e) {
              line += '\t';
              // Electrode e's histogram starts at e * muaSymbolStride.
              line += Trim(d.muaSymbolHist[e * d.muaSymbolStride + j], 10, 0);
            }
            f.Line(line);
          }
      }
      break;
    default:
      break;
  }
  // The main file is committed before the pair file is opened, so a pair-file failure leaves it
  // complete.
  if (!f.Commit(error)) return false;
  if (!pairs) return true;
  AtomicFile p(pairPath);
  bool written = p.Open(error);
  if (written) {
    p.Line(ExportFirstLine());
    // Only pairs with j < i are listed, each once; n = 3 gives (0,1), (0,2), (1,2).
    if (d.sdfCorr)
      for (int j = 0; j < n; ++j)
        for (int i = j + 1; i < n; ++i)
          p.Line("El_" + std::to_string(j) + "\tEl_" + std::to_string(i) + "\t" +
                 FirstField(d.sdfCorr[j * kMatrix + i], 10, 4));
    written = p.Commit(error);
  }
  // The reason names the file: the main file was written.
  const std::string name = pairPath.filename().string();
  // The file name is prefixed only when the reason does not already start with it.
  if (!written && !error.starts_with(name)) error = name + ": " + error;
  return written;
}

PlotExportData PlotDataFromStores(int code) {
  PlotExportData d;
  d.code = code;
  d.multiUnit = cfg.MultiUnitMode != 0;
  d.electrodes = std::clamp(rec.ElectrodesInUse, 0, kMatrix);
  d.sdfSpectrum = spt.SDFSpectrum;
  d.sdfWidth = cfg.SDFWidth;
  d.spectrumMinFreq = spt.SpectrumMinFreq;
  d.spectrumMaxFreq = spt.SpectrumMaxFreq;
  d.symbolHist = ev.SymbolHist;
  d.symbolSize = cfg.SymbolSize;
  // The electrode matrices whatever the view.
  d.sdfCorr = &mua.MUASDFCorr[0][0];
  d.spectrumCorr = &mua.MUASpectrumCorr[0][0];
  // In the multi-unit view, the multi-unit spectra and their frequency range replace the single
  // train's.
  if (d.multiUnit) {
    d.muaSpectra = &mua.MUASpectra[0][0];
    d.spectrumMinFreq = mua.SpectrumMinFreq;
    d.spectrumMaxFreq = mua.SpectrumMaxFreq;
  }
  // Without a work store, muaSymbolHist stays null and code 222 writes its name line only.
  if (rec.WorkStore) {
    d.muaSymbolHist = MUASlot(MUASymbolHist, 0);
    d.muaSymbolStride = kMUASlotSize;
  }
  return d;
}

bool ExportPlotData(const fs::path& folder, const std::string& name, int box,
                    const PlotExportData& d) {
  // E.g. name "rec1" and box 2 give "rec1.PL2" and the pair file "rec1.PL21".
  const std::string base = name + ".PL" + std::to_string(box);
  std::string error;
  if (WritePlotData(folder / base, folder / (base + "1"), d, error)) return true;
  // Only kTraceExportError is shown; the reason in error is not.
  ShowExportFailure(kTraceExportError);
  return false;
}

}  // namespace ovn
