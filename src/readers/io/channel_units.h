// Units and channel roles shared by every sampled-trace reader (ABF, ATF,
// DDF, CNT, SND, text tables).
//
// The stores hold potentials in mV and currents in pA. A reader looks up the
// units text its file declares for a channel with ParseUnits and multiplies
// every sample of that channel by the factor it gives; units that are neither
// a voltage nor a current (temperature, "deg C", empty) keep factor 1 and are
// stored as they are.
//
// GUI thread only, like the stores.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ovn {

enum class UnitKind : uint8_t { Other, Voltage, Current };

struct UnitScale {
  UnitKind kind = UnitKind::Other;
  double factor = 1.0;           // multiply a sample in the file's units by this
  const char* stored = nullptr;  // "mV", "pA", or nullptr when kept as is
};

// Units text of a file (any case, blanks around it allowed; the micro sign may
// be written "u", the Latin-1/UTF-8 micro sign or the Greek mu):
//   V -> x1000, mV -> x1, uV -> x0.001                         (to mV)
//   A -> x1e12, mA -> x1e9, uA -> x1e6, nA -> x1000, pA -> x1   (to pA)
// Matching is on the upper-case text, so "MV" reads as mV and "MA" as mA, as
// the acquisition programs write them. Anything else is UnitKind::Other.
UnitScale ParseUnits(std::string_view units);

// The units the stores hold for a channel whose file declares `units`:
// "mV", "pA", or the file's own text (trimmed) for other units.
std::string StoredUnits(std::string_view units);

// Unit factors of channels 0..3 shared by the sampled-trace readers and the
// acquisition settings dialog ("Mult(V)" / "Mult(I)"): a current factor and a
// voltage factor per channel, of which at most one differs from 1. Each reader
// sets them to 1 on entry and derives them from its file's units.
struct UnitFactorState {
  double Current[4] = {1, 1, 1, 1};
  double Voltage[4] = {1, 1, 1, 1};
};
extern UnitFactorState ABFUnitFactor;

// Sets all factors to 1.
void ResetUnitFactors();
// Sets the factors of channel k (0..3) from its units text; other k ignored.
void SetUnitFactor(int k, std::string_view units);
// Product of both factors of channel k (1 for k outside 0..3).
double UnitFactorOf(int k);

// Role detection over channel names and units, shared by the ABF and ATF
// readers. Appends to rec.VmChannel / rec.ImChannel (after ResetChannelRoles):
//   1. units pass: a current unit appends the channel to ImChannel, a voltage
//      unit to VmChannel;
//   2. names pass, only for a role the units left empty: names "IM", "IMEMB",
//      "PA", "CURRENT", "CURR", "IPATCH" give Im; "VM", "MV", "VMEMB",
//      "VOLTAGE", "VOLT", "VPATCH" give Vm ("CURR" and "VOLT" only when
//      `shortNames` is set, as the ABF reader does and the ATF reader does not).
// Names and units are compared trimmed and in upper case; each list takes at
// most four channels.
void DetectRolesFromText(const std::string* names, const std::string* units, int count,
                         bool shortNames);

// Text k (a channel's name or units) of a header's `count` texts, in upper
// case; empty for k outside 0..count-1.
std::string UpperChannelText(const std::string* texts, int count, int k);

}  // namespace ovn
