/*
 * Classifies channel unit texts as current, voltage or neither, and picks the units the stores
 * report. It keeps per-channel ABF unit factors in one shared global. It fills rec's Im and Vm
 * channel roles from units first, then from names, and resets rec's per-channel extremes.
 */
#include "readers/io/channel_units.h"

#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/io/extremes.h"

namespace ovn {

// Set to 1 by ResetUnitFactors, filled per channel by SetUnitFactor and read back by UnitFactorOf.
UnitFactorState ABFUnitFactor;

UnitKind UnitRole(std::string_view units) {
  const std::string u = UpperCase(TrimBlanks(units));
  if (u == "PA" || u == "NA" || u == "A") return UnitKind::Current;
  if (u == "MV" || u == "UV" || u == "V") return UnitKind::Voltage;
  return UnitKind::Other;
}

std::string StoredUnits(std::string_view units, double applied) {
  const std::string u = UpperCase(TrimBlanks(units));
  // "nA" with applied 1000 gives "pA"; with applied 1 it gives "nA".
  if (u == "PA" || ((u == "NA" || u == "A") && applied != 1)) return "pA";
  if (u == "MV" || ((u == "V" || u == "UV") && applied != 1)) return "mV";
  return TrimBlanks(units);
}

void ResetUnitFactors() {
  ABFUnitFactor = UnitFactorState{};
}

double ABFUnitFactorFor(std::string_view units) {
  const std::string u = UpperCase(units);
  if (u == "NA") return 1000.0;
  if (u == "UV") return 0.001;
  return 1.0;
}

void SetUnitFactor(int k, std::string_view units) {
  if (k < 0 || k > 3) return;
  const double f = ABFUnitFactorFor(units);
  // "NA" gives f = 1000, so Current is 1000 and Voltage is 1; "UV" gives Voltage 0.001. At most
  // one of the two is not 1.
  ABFUnitFactor.Current[k] = f > 1 ? f : 1.0;
  ABFUnitFactor.Voltage[k] = f < 1 ? f : 1.0;
}

double UnitFactorOf(int k) {
  if (k < 0 || k > 3) return 1.0;
  // Because one factor is 1, the product is the channel's single factor, e.g. 1000 for "NA".
  return ABFUnitFactor.Current[k] * ABFUnitFactor.Voltage[k];
}

void DetectRolesFromText(const std::string* names, const std::string* units, int count,
                         bool shortNames) {
  for (int k = 0; k < count; ++k) {
    const UnitKind kind = UnitRole(units[k]);
    if (kind == UnitKind::Current) AddChannelRole(rec.ImChannel, k);
    if (kind == UnitKind::Voltage) AddChannelRole(rec.VmChannel, k);
  }
  // Taken once, after the units pass, so a name can only add to a role that no unit filled.
  const bool needIm = rec.ImChannel[0] == kNoChannel;
  const bool needVm = rec.VmChannel[0] == kNoChannel;
  for (int k = 0; k < count; ++k) {
    std::string n = UpperCase(TrimBlanks(names[k]));
    if (needIm && (n == "IM" || n == "IMEMB" || n == "PA" || n == "CURRENT" ||
                   (shortNames && n == "CURR") || n == "IPATCH"))
      AddChannelRole(rec.ImChannel, k);
    if (needVm && (n == "VM" || n == "MV" || n == "VMEMB" || n == "VOLTAGE" ||
                   (shortNames && n == "VOLT") || n == "VPATCH"))
      AddChannelRole(rec.VmChannel, k);
  }
}

void ResetChannelExtremes() {
  for (int k = 0; k < 4; ++k) {
    // Min starts high and max low, so the first stored sample replaces both.
    rec.ChannelMin[k] = kExtremeStart;
    rec.ChannelMax[k] = -kExtremeStart;
  }
}

std::string UpperChannelText(const std::string* texts, int count, int k) {
  if (k < 0 || k >= count) return {};
  return UpperCase(texts[k]);
}

}  // namespace ovn
