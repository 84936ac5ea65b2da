/*
 * Builds the MEA table's columns once from the spike-train columns: the selection column, two
 * electrode columns, then the remaining spike-train columns shifted two places on, three of them
 * renamed.
 */
#include "analysis/mea/mea_columns.h"

#include <array>
#include <limits>

#include "analysis/spt/spt_columns.h"
#include "readers/formats/ovnb.h"

namespace ovn {

namespace {

// Value function of a text column: every row gives NaN.
double None(int) {
  return std::numeric_limits<double>::quiet_NaN();
}

std::array<ParamColumn, kMEAParamColumns> Build() {
  const auto spt = SpTParamColumns();
  std::array<ParamColumn, kMEAParamColumns> c{};
  c[0] = spt[0];  // Select
  c[1] = {"ElNum", "", "Number of electrode", [](int) -> double { return ovnb.SelElectrode; }};
  c[2] = {"ElName", "", "Label of electrode", None};
  // Spike-train columns 6..28 follow as columns 8..30.
  for (int k = 1; k < kSpTParamColumns; ++k) c[static_cast<size_t>(2 + k)] = spt[k];
  // Positions 6..8 hold spike-train columns 4..6 after the shift by two; only their texts change,
  // not their values.
  c[6].text = "ISIMean";
  c[7].text = "ISIMed";
  c[8].text = "ISISD";
  return c;
}

}  // namespace

std::span<const ParamColumn, kMEAParamColumns> MEAParamColumns() {
  // Built on the first call; every later call returns the same array.
  static const std::array<ParamColumn, kMEAParamColumns> columns = Build();
  return columns;
}

}  // namespace ovn
