// The I-V parameter table's value columns: header texts, units and the
// header notes as the table files and the result sheet print them, and the
// value each column shows.
#include "analysis/iv/iv_columns.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/iv/iv_store.h"
#include "foundation/settings.h"
#include "support/iv_fixture.h"

namespace ovn {
namespace {

struct Header {
  int number;  // column number in the table (1-4 are the shared leading columns)
  const char* text;
  const char* unit;  // as the unit line prints it
  const char* note;
};

// Columns 5..45 of "OVn_Params_IV.csv": text name, unit, header note.
const Header kHeaders[] = {
    {5, "Irest", "[pA]", "Holding current"},
    {6, "Vrest", "[mV]", "Mean membrane potential preceding steps at holding current"},
    {7, "Rmaxv0", "[MOhm]", "Input resistance at rest calculated from V-I fit"},
    {8, "Rendv0", "[MOhm]", "Input resistance at rest calculated from V-I fit"},
    {9, "Rmax0", "[MOhm]", "Input resistance at rest calculated from maximal voltage deflections"},
    {10, "Rend0", "[MOhm]",
     "Input resistance at rest calculated from voltage deflections at the end of step"},
    {11, "RmaxSl0", "[MOhm/nA]", "Slope of the resistance curve for Rmax at I=0"},
    {12, "RendSl0", "[MOhm/nA]", "Slope of the resistance curve for Rend at I=0"},
    {13, "MTau0", "[ms]", "Extrapolated membrane time constant at I=0"},
    {14, "MCap0", "[pF]", "Estimated membrane capacitance at I=0"},
    {15, "Vsag%0", "[%]", "Extrapolated relative voltage sag I=0"},
    {16, "VsagSl0", "[mV/nA]", "Slope of the voltage sag at I=0"},
    {17, "ADP%0", "[%]", "Extrapolated relative afterdepolarization at I=0"},
    {18, "ADPSl0", "[mV/nA]", "Slope of the afterdepolarization curve at I=0"},
    {19, "Rheob", "[pA]", "Rheobase, threshold current of firing"},
    {20, "I-OGain", "[1/nA]", "Slope of the I-O curve between rheobase and spike number limit"},
    {21, "CSpLimit", "[pA]", "Current limit for cumulative spike counts"},
    {22, "CSpCount", "[-]", "Cumulative spike count up to current limit"},
    {23, "LatR1.3", "[ms]", "Spike latency at 1.3-times rheobase"},
    {24, "MeanLat", "[ms]", "Mean spike latency until cumulative spike limit"},
    {25, "MinPhase", "[-]", "Average Vm minimum phase for 1st ISI"},
    {26, "SpTh", "[mV]", "Average 1st spike threshold voltage"},
    {27, "SpAmp", "[mV]", "Average 1st spike amplitude"},
    {28, "SpHW", "[ms]", "Average 1st spike half-width"},
    {29, "SpPosSl", "[mV/ms]", "Average 1st upshoot slope"},
    {30, "SpNegSl", "[mV/ms]", "Average 1st decay slope"},
    {31, "SpPosPh", "[-]", "Phase of upshoot slope maximum"},
    {32, "SpNegPh", "[-]", "Phase of decay slope maximum"},
    {33, "SpTtoP", "[ms]", "Average 1st spike time-to-peak"},
    {34, "SpFallT", "[ms]", "Average 1st spike fall time"},
    {35, "SpAHP", "[mV]", "Average 1st spike afterhyperpolarization"},
    {36, "SpTtoKink", "[ms]", "Time-to-kink"},
    {37, "SpKinkVm", "[mV]", "Membrane potential at kink location"},
    {38, "SpKinkMax", "[mV/ms2]", "Kink maximal 2nd der"},
    {39, "SpKinkMin", "[mV/ms2]", "Kink minimal 2nd der"},
    {40, "SpIniPhSl", "[1/ms]", "Initial slope of the phase trajectory"},
    {41, "SpKinkPhSl", "[1/ms]", "Slope of the phase within kink"},
    {42, "ISICntrs", "[-]", "Mean ISI irregularity (contrast)"},
    {43, "ISIBness", "[-]", "Mean ISI burstiness"},
    {44, "ISIAcc", "[-]", "Mean ISI accommodation (full)"},
    {45, "ISIAcc1", "[-]", "Mean ISI accommodation (first/last)"},
};

TEST(IVColumns, HeaderTextsUnitsAndNotes) {
  ASSERT_EQ(std::size(kHeaders), IVParamColumns().size());
  for (const Header& h : kHeaders) {
    const ParamColumn& c = IVParamColumns()[h.number - 5];
    EXPECT_EQ(c.text, h.text) << "column " << h.number;
    const std::string unit = "[" + std::string(c.unit.empty() ? "-" : c.unit) + "]";
    EXPECT_EQ(unit, h.unit) << "column " << h.number;
    EXPECT_EQ(c.comment, h.note) << "column " << h.number;
  }
}

class IVColumnValues : public ivtest::IVStoresTest {};

// Each value column shows its own IVParams member; the per-pA slopes are
// shown per nA (x 1000); CSpLimit shows the setting, CSpCount the count.
TEST_F(IVColumnValues, EachColumnShowsItsMember) {
  IVParamsRecord& p = iv.IVParams;
  // Each member holds its column number (the slopes stored per pA).
  p.Irest = 5, p.Vrest = 6, p.Rmaxv0 = 7, p.Rendv0 = 8, p.Rmax0 = 9, p.Rend0 = 10;
  p.RmaxSl0 = 0.011f, p.RendSl0 = 0.012f, p.MTau0 = 13, p.MCap0 = 14, p.VsagPct0 = 15;
  p.VsagSl0 = 0.016f, p.ADPPct0 = 17, p.ADPSl0 = 0.018f, p.Rheob = 19, p.IOGain = 0.020f;
  cfg.IVCSpikeLimit = 21;
  p.CSpCount = 22, p.LatR1_3 = 23, p.MeanLat = 24, p.MinPhase = 25, p.SpTh = 26;
  p.SpAmp = 27, p.SpHW = 28, p.SpPosSl = 29, p.SpNegSl = 30, p.SpPosPh = 31, p.SpNegPh = 32;
  p.SpTtoP = 33, p.SpFallT = 34, p.SpAHP = 35, p.SpTtoKink = 36, p.SpKinkVm = 37;
  p.SpKinkMax = 38, p.SpKinkMin = 39, p.SpIniPhSl = 40, p.SpKinkPhSl = 41, p.ISICntrs = 42;
  p.ISIBness = 43, p.ISIAcc = 44, p.ISIAcc1 = 45;
  for (int k = 0; k < kIVParamColumns; ++k)
    EXPECT_NEAR(IVParamColumns()[k].value(0), k + 5, 1e-4) << IVParamColumns()[k].text;

  // A protocol whose largest step stays below the limit.
  p.CSpCount = -1;
  EXPECT_EQ(IVParamColumns()[22 - 5].value(0), -1.0);
}

}  // namespace
}  // namespace ovn
