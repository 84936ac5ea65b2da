// Units and channel roles shared by the sampled-trace readers (ABF, ATF,
// DDF, CNT, SND, text tables).
//
// The stores hold potentials in mV and currents in pA. Each format converts
// the units it knows by its own table: ABF multiplies "nA" by 1000 and "uV"
// by 0.001 and stores every other unit as the file holds it; ATF and DDF keep
// their own tables (atf.cpp, ddf.cpp).
//
// GUI thread only, like the stores.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ovn {

enum class UnitKind : uint8_t { Other, Voltage, Current };

// The role a channel's units give it: "pA", "nA" and "A" a current, "mV", "uV"
// and "V" a voltage (trimmed, any case); anything else none.
UnitKind UnitRole(std::string_view units);

// The units the stores hold for a channel whose file declares `units` and
// whose samples were multiplied by `applied`: "pA" or "mV" when the units were
// converted (or already were those), else the file's own text (trimmed).
std::string StoredUnits(std::string_view units, double applied);

// Unit factors of channels 0..3 shared by the sampled-trace readers and the
// acquisition settings dialog ("Mult(V)" / "Mult(I)"): a current factor and a
// voltage factor per channel, of which at most one differs from 1. Each reader
// sets them to 1 on entry and derives them from its file's units.
struct UnitFactorState {
  double Current[4] = {1, 1, 1, 1};
  double Voltage[4] = {1, 1, 1, 1};
};
extern UnitFactorState ABFUnitFactor;

// The factor ABF samples of a channel in `units` are multiplied by: 1000 for
// "NA", 0.001 for "UV" (upper case), else 1.
double ABFUnitFactorFor(std::string_view units);

// Sets all factors to 1.
void ResetUnitFactors();
// Sets the factors of channel k (0..3) from its ABF units text; other k
// ignored.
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
