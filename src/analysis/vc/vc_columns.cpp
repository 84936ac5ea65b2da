/*
 * Fixed tables of parameter-sheet columns, each a name, a unit, a description and a value function
 * whose int argument these functions ignore. The value functions read vc and view each time they
 * are called, so they give the values of the recording analysed at that moment, and NaN marks
 * columns without such a value. The two accessors hand out fixed-length spans over the static
 * arrays.
 */
#include "analysis/vc/vc_columns.h"

#include <array>
#include <limits>

#include "analysis/vc/vc_store.h"
#include "foundation/view_state.h"

namespace ovn {

namespace {

double None(int) {
  return std::numeric_limits<double>::quiet_NaN();
}

// The lambda reads VCLeakV0Mean each time it is called, not when the table is built.
constexpr std::array<ParamColumn, kVCParamColumns> kPlain = {{
    {"Vrest", "mV", "Estimated resting potential", [](int) -> double { return vc.VCLeakV0Mean; }},
}};

constexpr std::array<ParamColumn, kFixedVCParamColumns> kFixed = {{
    {"Selection", "", "Which part of the trace is used for analysis", None},
    {"Sweep0", "#", "Start sweep of selection",
     [](int) -> double { return view.FirstVisibleItem; }},
    {"Sweep1", "#", "End sweep of selection", [](int) -> double { return view.LastVisibleItem; }},
    {"Max Mean", "pA", ",Mean current amplitude", None},
    {"Max Median", "pA", "Median current amplitude", None},
    {"Max S.D.", "pA", "Standard deviation of current amplitude", None},
    {"End Mean", "pA", ",Mean current amplitude", None},
    {"End Median", "pA", "Median current amplitude", None},
    {"End S.D.", "pA", "Standard deviation of current amplitude", None},
    {"TToPeak Mean", "ms", ",Mean time-to-peak", None},
    {"TToPeak Median", "ms", "Median time-to-peak", None},
    {"TToPeak S.D.", "ms", "Standard deviation of time-to-peak", None},
    {"HalfAct Mean", "ms", ",Mean half-activation", None},
    {"HalfAct Median", "ms", "Median half-activation", None},
    {"HalfAct S.D.", "ms", "Standard deviation of half-activation", None},
    {"LResist Mean", "MOhm", ",Mean leakage resistance", None},
    {"LResist Median", "MOhm", "Median leakage resistance", None},
    {"LResist S.D.", "MOhm", "Standard deviation of leakage resistance", None},
}};

}  // namespace

// The arrays have static storage, so the returned span stays valid.
std::span<const ParamColumn, kVCParamColumns> VCParamColumns() {
  return kPlain;
}

std::span<const ParamColumn, kFixedVCParamColumns> FixedVCParamColumns() {
  return kFixed;
}

}  // namespace ovn
