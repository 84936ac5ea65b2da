/*
 * Checks the lookup tables and default settings that InitShared fills: the convolution kernel
 * rows, the 2-D Gaussian and sine/cosine tables, the plot titles and per-task plot codes, the
 * palettes and viewport sizes, and each task's defaults. SetUpTestSuite calls InitShared once
 * before any test, so every test reads the same already-filled `tables`, `cfg` and `ev`.
 */
#include "foundation/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "foundation/settings.h"
#include "foundation/stores.h"

namespace ovn {
namespace {

class Tables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitShared(); }
};

TEST_F(Tables, KernelRowsMatchTheirFormulas) {
  const auto& k = tables.KernelTable;
  for (int i = 0; i < kKernelLength; ++i) {
    // Index 200 is the kernel centre, so j runs from -200 upward.
    const double j = i - 200;
    // The divisor fixes the width: at j = 50, 2500 / 3606.738 ≈ 0.693 ≈ ln 2, so the value is 0.5.
    EXPECT_FLOAT_EQ(k[1][i], static_cast<float>(std::exp(-j * j / 3606.738)));
    EXPECT_EQ(k[6][i], 0.0f);
    EXPECT_EQ(k[7][i], 0.0f);
  }
  // At either end j = ±200 gives 40000 / 3606.738 ≈ 11.09 and exp(-11.09) ≈ 1.5e-5.
  EXPECT_NEAR(k[1][0], 1.5e-5, 0.2e-5);
  EXPECT_NEAR(k[1][400], 1.5e-5, 0.2e-5);
  EXPECT_FLOAT_EQ(k[1][200 + 50], 0.5f);  // half-width at half-height of 50
  EXPECT_FLOAT_EQ(k[2][200 + 50], 0.5f);  // cos(pi/4)^2
  EXPECT_EQ(k[2][200 + 101], 0.0f);
  EXPECT_FLOAT_EQ(k[3][200 - 50], 0.5f);
  EXPECT_FLOAT_EQ(k[3][200 + 25], 0.75f);
  EXPECT_EQ(k[4][200 + 50], 1.0f);
  EXPECT_EQ(k[4][200 + 51], 0.0f);
  for (int i = 0; i < 113; ++i) EXPECT_EQ(k[5][i], 0.0f) << i;
  EXPECT_NEAR(k[5][200], 1.0f, 1e-5);
  EXPECT_NEAR(k[5][400], 0.0363, 1e-4);
}

TEST_F(Tables, GaussAndTrigTables) {
  EXPECT_EQ(tables.Gauss2DTable[200][200], 1.0f);
  // Along row 200 of the 2-D table, the values match the 1-D kernel row 1.
  EXPECT_FLOAT_EQ(tables.Gauss2DTable[250][200], tables.KernelTable[1][250]);
  // The offsets from the centre are 30 and 40, so the squared distance is 900 + 1600.
  EXPECT_FLOAT_EQ(tables.Gauss2DTable[230][240],
                  static_cast<float>(std::exp(-(900.0 + 1600.0) / 3606.738)));
  // A stride of 37 samples indices across the whole table, and the period is 1024 entries.
  for (int k = 0; k < kTrigLength; k += 37) {
    EXPECT_FLOAT_EQ(tables.SinTable[k],
                    static_cast<float>(std::sin(2 * std::numbers::pi * k / 1024)));
    EXPECT_FLOAT_EQ(tables.CosTable[k],
                    static_cast<float>(std::cos(2 * std::numbers::pi * k / 1024)));
  }
  // Index 256 is a quarter of 1024, so the sine is exactly 1.
  EXPECT_EQ(tables.SinTable[256], 1.0f);
}

TEST_F(Tables, PlotTitlesAndCodes) {
  EXPECT_EQ(PlotTitle(1), "Voltage deflection vs. current [mV vs. pA]");
  EXPECT_EQ(PlotTitle(20), "ISI accomodation [- vs. pA]");
  EXPECT_EQ(PlotTitle(28), "Phase slope on kink [1/ms]");
  EXPECT_EQ(PlotTitle(29), "");
  EXPECT_EQ(PlotTitle(100), "");
  EXPECT_EQ(PlotTitle(105), PlotTitle(107));
  EXPECT_EQ(PlotTitle(112), "Event area histogram");
  EXPECT_EQ(PlotTitle(207), "SDF Fourier-amplitude [s vs. Hz]");
  EXPECT_EQ(PlotTitle(223), "Joint ISI symbol histogram");
  EXPECT_EQ(PlotTitle(306), "Capacitance peak [pA vs. mV]");
  EXPECT_EQ(PlotTitle(307), "");
  int titled = 0;
  // 28 + 12 + 23 + 6 counts codes 1–28, 101–112, 201–223 and 301–306.
  for (int c = 1; c <= kPlotTitleCount; ++c) titled += !PlotTitle(c).empty();
  EXPECT_EQ(titled, 28 + 12 + 23 + 6);
  // With no settings file, task 2 opens with these four plots.
  EXPECT_EQ(PlotCode(2, 1), 101);
  EXPECT_EQ(PlotCode(2, 2), 102);
  EXPECT_EQ(PlotCode(2, 3), 105);
  EXPECT_EQ(PlotCode(2, 4), 108);
  EXPECT_EQ(PlotCode(5, 4), 201);
  // A fifth position or a sixth task yields code 0.
  EXPECT_EQ(PlotCode(1, 5), 0);
  EXPECT_EQ(PlotCode(6, 1), 0);
}

TEST_F(Tables, ColoursAndViewports) {
  EXPECT_DOUBLE_EQ(tables.ViewportSizes[2], 56.25);
  EXPECT_NEAR(tables.ViewportSizes[15], 1.336, 1e-3);
  EXPECT_EQ(tables.PaletteMain[0], 0xFFDCDCDCu);
  EXPECT_EQ(tables.PaletteMain[9], 0xFF00008Bu);  // the cycle of 8 starts again
  EXPECT_EQ(tables.PaletteAlt2[8], 0xFF4B0082u);
  EXPECT_EQ(tables.TaskColors[3], 0xFFEADC58u);
  EXPECT_EQ(cfg.TraceColorSpT, 0xFF2F4F4Fu);
  EXPECT_STREQ(VersionText, "23.9.01");
}

TEST_F(Tables, DefaultsOfEveryTask) {
  EXPECT_EQ(cfg.CurrentTask, 2);
  EXPECT_EQ(cfg.LoadSettings, 1);
  EXPECT_FLOAT_EQ(cfg.PostMarginSetting, 0.35f);
  EXPECT_EQ(cfg.IVSpNumLimit, 8);
  EXPECT_FLOAT_EQ(cfg.MMaxDecayTime, 15.0f);
  EXPECT_EQ(cfg.SymbolSize, 8);
  EXPECT_EQ(cfg.LsubAlg, 1);
  EXPECT_FLOAT_EQ(cfg.MEASDMultiplier, 5.0f);
  EXPECT_EQ(cfg.BuiltinFilterPattern[4][0], "*3ch.ddf");
  EXPECT_EQ(cfg.BuiltinFilterCount[5], 1);
  EXPECT_EQ(cfg.SelFilter[3], 1);
  EXPECT_EQ(cfg.AcuteTreatNames[5], "Electrical stim.");
  EXPECT_EQ(cfg.CellTypeNames[64][1], "* Empty *");
  EXPECT_EQ(ev.SpikeTimes, ev.MepscAmp);
}

}  // namespace
}  // namespace ovn
