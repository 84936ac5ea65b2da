#include "analysis/mua/mua_columns.h"

#include <array>
#include <limits>

#include "analysis/spt/spt_columns.h"
#include "foundation/stores.h"

namespace ovn {

namespace {

double None(int) {
  return std::numeric_limits<double>::quiet_NaN();
}

std::array<ParamColumn, kMUAParamColumns> Build() {
  const auto spt = SpTParamColumns();
  std::array<ParamColumn, kMUAParamColumns> c{};
  c[0] = {"WellNo", "", "Number of the well", [](int) -> double { return rec.CurrentWell + 1; }};
  c[1] = {"ElecNo", "", "Number of the electrode", [](int e) -> double { return e + 1; }};
  // Spike-train columns 5..28 follow as columns 7..30.
  for (int k = 0; k < kSpTParamColumns; ++k) c[static_cast<size_t>(2 + k)] = spt[k];
  c[6].text = "ISIMean";
  c[7].text = "ISIMed";
  c[8].text = "ISISD";
  // Counts of the electrode's own zoom ranges.
  c[5].value = None;   // SpNum
  c[10].value = None;  // BurstNum
  c[26] = {"BRatio", "", "Ratio of spikes within bursts", None};
  c[27] = {"SEntropy", "", "Entropy from symbol histogram", None};
  return c;
}

}  // namespace

std::span<const ParamColumn, kMUAParamColumns> MUAParamColumns() {
  static const std::array<ParamColumn, kMUAParamColumns> columns = Build();
  return columns;
}

}  // namespace ovn
