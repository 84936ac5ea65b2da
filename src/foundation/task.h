// The five analysis tasks, the plot codes the code asks for by name, and
// the descriptor of one column of a task's parameter table. Each task keeps
// one table of these descriptors; the probe, the result tables, the plot
// titles and the settings files all read that one table, so a column's
// text, unit and meaning exist once.
#pragma once

#include <cstdint>
#include <string_view>

namespace ovn {

// Numbered as the task tabs and the settings file number them (the
// settings hold the current task by its number).
enum class Task : uint8_t { None = 0, IV = 1, MEPSC = 2, SpT = 3, VC = 4, MEA = 5 };

constexpr int TaskNumber(Task t) {
  return static_cast<int>(t);
}
// Task of a number 1..5; Task::None for any other number.
constexpr Task TaskFromNumber(int n) {
  return n >= 1 && n <= 5 ? static_cast<Task>(n) : Task::None;
}

// Plot codes of the plot boxes (the numbers the plot-code table and the
// settings files hold). I-V task:
inline constexpr int16_t kPlotIVResistance = 2;      // "Membrane resistance"
inline constexpr int16_t kPlotIVSag = 3;             // "Voltage sag and rebound"
inline constexpr int16_t kPlotIVRelativeSag = 4;     // "Relative sag and rebound"
inline constexpr int16_t kPlotIVSpikeCount = 5;      // "Spike number vs. current"
inline constexpr int16_t kPlotIVLatency = 6;         // "First spike latency"
inline constexpr int16_t kPlotIVTau = 7;             // "Membrane time constant"
inline constexpr int16_t kPlotIVSpikeTimes = 16;     // "Spike times"
inline constexpr int16_t kPlotIVBurstiness = 19;     // "ISI burstiness"
inline constexpr int16_t kPlotIVAccommodation = 20;  // "ISI accommodation"
// mEPSC task:
inline constexpr int16_t kPlotMepscDecayTau = 105;       // "Monoexp. decay tau"
inline constexpr int16_t kPlotMepscBiexpRiseTau = 106;   // "Biexponential rise tau"
inline constexpr int16_t kPlotMepscBiexpDecayTau = 107;  // "Biexponential decay tau"
inline constexpr int16_t kPlotMepscIntervalHist = 110;   // "Interval histogram"
inline constexpr int16_t kPlotMepscAmplitudeHist = 111;  // "Amplitude histogram"
inline constexpr int16_t kPlotMepscAreaHist = 112;       // "Area histogram"
// Spike-train and MEA tasks (201..223; 205 and 212 show a blank box):
inline constexpr int16_t kPlotISI = 201;               // "Interspike intervals"
inline constexpr int16_t kPlotISIDeviation = 202;      // "ISI deviations"
inline constexpr int16_t kPlotReturnMap = 203;         // "ISI return map"
inline constexpr int16_t kPlotISIHist = 204;           // "ISI histogram"
inline constexpr int16_t kPlotSDF = 206;               // "Spike density function"
inline constexpr int16_t kPlotSDFSpectrum = 207;       // "Fourier-amplitude from SDF"
inline constexpr int16_t kPlotSDFSpectrogram = 208;    // "SDF spectrogram"
inline constexpr int16_t kPlotBurstCycle = 209;        // "Burst cycle period"
inline constexpr int16_t kPlotBurstRate = 210;         // "Intraburst spike frequency"
inline constexpr int16_t kPlotBurstLength = 211;       // "Burst length"
inline constexpr int16_t kPlotBurstSpikes = 213;       // "Intraburst spike number"
inline constexpr int16_t kPlotBurstiness = 214;        // "Burstiness"
inline constexpr int16_t kPlotBurstSDF = 215;          // "Average burst waveform"
inline constexpr int16_t kPlotSpikeArea = 216;         // "Relative spike area"
inline constexpr int16_t kPlotSDFColormap = 217;       // "SDF colormap"
inline constexpr int16_t kPlotReturnMapDensity = 218;  // "ISI return map density"
inline constexpr int16_t kPlotMUACorrelation = 219;    // "Correlation coefficient from SDF"
inline constexpr int16_t kPlotMUABurstLatency = 220;   // "Burst synchronization index"
inline constexpr int16_t kPlotMUACoherence = 221;      // "Coherence from SDF"
inline constexpr int16_t kPlotSymbolHist = 222;        // "Symbol histogram"
inline constexpr int16_t kPlotJointSymbolHist = 223;   // "Joint symbol histogram"
// Voltage-clamp task:
inline constexpr int16_t kPlotVCTimeToPeak = 302;      // "Time to peak current"
inline constexpr int16_t kPlotVCHalfActivation = 305;  // "Half-activation time"

// One column of a parameter table. `value` gives the column's value for one
// row of the recording analysed now: the row is 0 for tasks that send one
// row per recording, and the task's own row number (an electrode, a step)
// where a task sends several; NaN where the column has no value.
struct ParamColumn {
  std::string_view text;     // header text, as the tables print it
  std::string_view unit;     // "mV", "pA", "ms", "" for counts and ratios
  std::string_view comment;  // what the column means (the header cell's note)
  double (*value)(int row);
};

}  // namespace ovn
