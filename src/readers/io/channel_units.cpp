#include "readers/io/channel_units.h"

#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/io/extremes.h"

namespace ovn {

UnitFactorState ABFUnitFactor;

namespace {

// Strips a leading micro sign written as 'u', Latin-1 0xB5, UTF-8 C2 B5
// (micro sign) or CE BC (Greek mu); returns true when one was there.
bool StripMicro(std::string& u) {
  if (u.size() >= 2 && static_cast<unsigned char>(u[0]) == 0xC2 &&
      static_cast<unsigned char>(u[1]) == 0xB5) {
    u.erase(0, 2);
    return true;
  }
  if (u.size() >= 2 && static_cast<unsigned char>(u[0]) == 0xCE &&
      static_cast<unsigned char>(u[1]) == 0xBC) {
    u.erase(0, 2);
    return true;
  }
  if (!u.empty() && (u[0] == 'U' || static_cast<unsigned char>(u[0]) == 0xB5)) {
    u.erase(0, 1);
    return true;
  }
  return false;
}

}  // namespace

UnitScale ParseUnits(std::string_view units) {
  std::string u = UpperCase(TrimBlanks(units));
  if (u == "V") return {UnitKind::Voltage, 1000.0, "mV"};
  if (u == "MV") return {UnitKind::Voltage, 1.0, "mV"};
  if (u == "A") return {UnitKind::Current, 1e12, "pA"};
  if (u == "MA") return {UnitKind::Current, 1e9, "pA"};
  if (u == "NA") return {UnitKind::Current, 1000.0, "pA"};
  if (u == "PA") return {UnitKind::Current, 1.0, "pA"};
  std::string rest = u;
  if (StripMicro(rest)) {
    if (rest == "V") return {UnitKind::Voltage, 0.001, "mV"};
    if (rest == "A") return {UnitKind::Current, 1e6, "pA"};
  }
  return {};
}

std::string StoredUnits(std::string_view units) {
  UnitScale s = ParseUnits(units);
  return s.stored ? std::string(s.stored) : TrimBlanks(units);
}

void ResetUnitFactors() {
  ABFUnitFactor = UnitFactorState{};
}

void SetUnitFactor(int k, std::string_view units) {
  if (k < 0 || k > 3) return;
  UnitScale s = ParseUnits(units);
  ABFUnitFactor.Current[k] = s.kind == UnitKind::Current ? s.factor : 1.0;
  ABFUnitFactor.Voltage[k] = s.kind == UnitKind::Voltage ? s.factor : 1.0;
}

double UnitFactorOf(int k) {
  if (k < 0 || k > 3) return 1.0;
  return ABFUnitFactor.Current[k] * ABFUnitFactor.Voltage[k];
}

void DetectRolesFromText(const std::string* names, const std::string* units, int count,
                         bool shortNames) {
  for (int k = 0; k < count; ++k) {
    UnitKind kind = ParseUnits(units[k]).kind;
    if (kind == UnitKind::Current) AddChannelRole(rec.ImChannel, k);
    if (kind == UnitKind::Voltage) AddChannelRole(rec.VmChannel, k);
  }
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
    rec.ChannelMin[k] = kExtremeStart;
    rec.ChannelMax[k] = -kExtremeStart;
  }
}

std::string UpperChannelText(const std::string* texts, int count, int k) {
  if (k < 0 || k >= count) return {};
  return UpperCase(texts[k]);
}

}  // namespace ovn
