// The ABF readers on the real recordings of data/recordings against the
// vendor-checked reference values of expected.json (tests/ref/abf_expected.inc).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "foundation/text.h"
#include "readers/formats/abf.h"
#include "readers/io/channel_units.h"
#include "readers/io/mapped_file.h"

namespace ovn {
namespace {

struct ExpChannel {
  const char* name;
  const char* units;
  double first3[3];
  double min, max, mean;
  int64_t samples;
  double offset;
};
struct ExpFile {
  const char* file;
  int version;
  int mode;
  bool isFloat;
  double rate;
  int sweeps;
  int samplesPerSweep;
  int channels;
  ExpChannel ch[4];
};
const ExpFile kExpected[] = {
#include "ref/abf_expected.inc"
};

std::filesystem::path Data(const std::string& f) {
  return std::filesystem::path(OVN_DATA_DIR) / f;
}

class AbfReal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(ReserveSampleStore()); }
  void SetUp() override {
    SetDefaults();
    ResetRecordingStore();
  }
  // Reads `file` with the reader alone; false when refused.
  static bool Read(const std::string& file, ABFHeader& h) {
    MappedFile f(Data(file));
    EXPECT_TRUE(f.ok()) << file;
    const ReadStatus status = ReadABFHeader(f.bytes(), h, 0);
    EXPECT_EQ(status.ok, abf.ABFReadError == 0);
    return status.ok && ReadABFData(f.bytes(), h).ok;
  }
  static std::vector<float> Channel(int k) {
    const int n = rec.ChannelCount;
    const float* s = TraceSlot(n, k);
    return std::vector<float>(s, s + rec.ChannelSamples[n]);
  }
};

bool Printable(const char* s) {
  std::string t = s;
  if (t.empty() || t == "?") return false;
  for (unsigned char c : t)
    if (c < 0x20) return false;
  return true;
}

// ABF samples are converted from nA to pA and from uV to mV; every other
// unit, also "A" and "V", is stored as the file holds it.
double AbfFactor(const std::string& units) {
  if (units == "nA") return 1000;
  if (units == "uV") return 0.001;
  return 1;
}

// Values of expected.json carry 5 decimals (means 6) in the file's units and
// include the channel's offset, which the readers do not apply.
TEST_F(AbfReal, EveryFileReadsToTheReferenceValues) {
  for (const ExpFile& e : kExpected) {
    SCOPED_TRACE(e.file);
    SetUp();
    ABFHeader h;
    const bool ok = Read(e.file, h);
    EXPECT_EQ(h.Version, e.version);
    EXPECT_EQ(h.OperationMode, e.mode);
    EXPECT_EQ(h.DataFormat != 0, e.isFloat);
    EXPECT_EQ(h.ADCChannels, e.channels);
    if (e.channels > 4) {
      EXPECT_FALSE(ok) << "more than 4 channels must be refused";
      continue;
    }
    ASSERT_TRUE(ok);
    EXPECT_NEAR(1.0 / rec.SampleInterval, e.rate, 0.5);  // the reference rounds to whole Hz
    EXPECT_EQ(rec.ChannelCount, e.channels);
    EXPECT_EQ(h.ActualEpisodes, e.mode == 3 ? h.ActualEpisodes : e.sweeps);
    if (e.mode == 5) {
      EXPECT_EQ(h.SamplesPerEpisode / e.channels, e.samplesPerSweep);
    }
    for (int k = 0; k < e.channels; ++k) {
      const ExpChannel& c = e.ch[k];
      SCOPED_TRACE("channel " + std::to_string(k));
      const double f = AbfFactor(c.units);
      EXPECT_EQ(TrimBlanks(h.ChannelUnits[k]), TrimBlanks(c.units));
      if (Printable(c.name)) {
        EXPECT_EQ(TrimBlanks(h.ChannelName[k]), c.name);
      }
      const std::vector<float> s = Channel(k);
      ASSERT_EQ(static_cast<int64_t>(s.size()), c.samples);
      auto near = [&](double ours, double ref, double decimals) {
        const double want = (ref - c.offset) * f;
        const double tol = 0.51 * std::pow(10.0, -decimals) * f + 2e-7 * std::fabs(want);
        EXPECT_NEAR(ours, want, tol);
      };
      for (int i = 0; i < 3; ++i) near(s[i], c.first3[i], 5);
      near(rec.ChannelMin[k], c.min, 5);
      near(rec.ChannelMax[k], c.max, 5);
      double sum = 0;
      for (float v : s) sum += v;
      near(sum / static_cast<double>(s.size()), c.mean, 6);
    }
  }
}

// ABF 1 keeps names, units and scale factors by physical ADC number: the
// second channel of 190619B_0003.abf is ADC 2 ("IN 2", mV, scale 1), not ADC
// 1 ("IN 1", pA, scale 0.0005); File_axon_3.abf samples ADC 5 and ADC 7.
TEST_F(AbfReal, Abf1ChannelsByPhysicalAdcNumber) {
  ABFHeader h;
  ASSERT_TRUE(Read("190619B_0003.abf", h));
  EXPECT_EQ(h.ADCNumber[1], 2);
  EXPECT_EQ(h.ChannelName[1], "IN 2");
  EXPECT_EQ(h.ChannelUnits[1], "mV");
  EXPECT_NEAR(Channel(1)[0], -0.00946, 1e-5);

  ASSERT_TRUE(Read("File_axon_3.abf", h));
  EXPECT_EQ(h.ChannelName[0], "stim");
  EXPECT_EQ(h.ChannelName[1], "VmRK");
  EXPECT_FLOAT_EQ(Channel(0)[0], -0.155f);  // stored in V, as the file holds it
  EXPECT_FLOAT_EQ(Channel(1)[0], -55.0f);   // ADC 7 has a programmable gain of 4
}

// ABF 2 names and units come through the ADC section's string indices: the
// strings of 171116sh_0015.abf hold a comment before the channel strings.
TEST_F(AbfReal, Abf2NamesThroughStringIndices) {
  ABFHeader h;
  ASSERT_TRUE(Read("171116sh_0015.abf", h));
  EXPECT_EQ(h.ChannelName[0], "IN 0");
  EXPECT_EQ(h.ChannelUnits[0], "pA");
  ASSERT_TRUE(Read("2020_03_02_0000.abf", h));
  EXPECT_EQ(h.ChannelName[0], "Potential");
  EXPECT_EQ(h.ChannelUnits[1], "pA");
}

// A channel whose units read "A" keeps the file's values: the current of
// 2018_12_09_pCLAMP11_0001.abf is about -3.65 "A", not -3.65e12 pA.
TEST_F(AbfReal, UnitsOtherThanNanoampsAndMicrovoltsAreStoredAsTheyAre) {
  ABFHeader h;
  ASSERT_TRUE(Read("2018_12_09_pCLAMP11_0001.abf", h));
  EXPECT_EQ(h.ChannelUnits[0], "A");
  EXPECT_NEAR(Channel(0)[0], -3.65051, 1e-4);
  EXPECT_NEAR(rec.ChannelMin[0], -5.59204, 1e-4);
  EXPECT_NEAR(rec.ChannelMax[0], -2.92999, 1e-4);
}

// One recording saved as ABF 2 and as ABF 1 agrees sample for sample within
// one converter step.
TEST_F(AbfReal, TwinsAgreeWithinOneConverterStep) {
  const std::pair<const char*, const char*> twins[] = {
      {"18425108.abf", "18425108_abf1.abf"}, {"pclamp11_4ch.abf", "pclamp11_4ch_abf1.abf"}};
  for (auto [a, b] : twins) {
    SCOPED_TRACE(a);
    ABFHeader ha, hb;
    ASSERT_TRUE(Read(a, ha));
    std::vector<std::vector<float>> first;
    double step[4];
    for (int k = 0; k < rec.ChannelCount; ++k) {
      first.push_back(Channel(k));
      step[k] = std::fabs(abf.ABFScale[k] * UnitFactorOf(k));
    }
    ASSERT_TRUE(Read(b, hb));
    ASSERT_EQ(static_cast<size_t>(rec.ChannelCount), first.size());
    for (int k = 0; k < rec.ChannelCount; ++k) {
      const std::vector<float> second = Channel(k);
      ASSERT_EQ(second.size(), first[k].size());
      double worst = 0;
      for (size_t i = 0; i < second.size(); ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(second[i]) - first[k][i]));
      EXPECT_LE(worst, step[k] * 1.0001) << "channel " << k;
    }
  }
}

}  // namespace
}  // namespace ovn
