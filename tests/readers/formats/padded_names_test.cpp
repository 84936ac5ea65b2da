// Fixed-width name and units fields padded with NUL bytes or blanks, as many
// acquisition and conversion programs write them, read as their text alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/stores.h"
#include "readers/formats/abf.h"
#include "readers/formats/ddf.h"
#include "readers/formats/ovnb.h"
#include "readers/formats/spike_times.h"
#include "support/abf_writer.h"
#include "support/reader_fixtures.h"
#include "support/spike_file_builders.h"

namespace ovn {
namespace {

namespace fx = fixtures;

const std::string kNul3(3, '\0');

class PaddedNames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(ReserveSampleStore()); }
  void SetUp() override {
    SetDefaults();
    ResetRecordingStore();
  }
};

// ABF 1 keeps names in 10-byte and units in 8-byte fields; ABF 2 in its
// strings section. Both lose their padding, and the roles follow the units.
TEST_F(PaddedNames, AbfNamesAndUnits) {
  for (int version : {1, 2}) {
    SCOPED_TRACE(version);
    ovn::testing::SynthABF s;
    s.version = version;
    // ABF 2 strings end at their first NUL: padded there with blanks only.
    if (version == 1)
      s.channels = {{std::string("Vm") + std::string(8, '\0'), "mV" + std::string(6, '\0')},
                    {"  Im  ", "pA" + kNul3 + "xyz"}};
    else
      s.channels = {{"Vm   ", " mV"}, {"  Im  ", "pA   "}};
    s.int16Data = std::vector<int16_t>(200, 7);
    const std::vector<uint8_t> b = ovn::testing::WriteABF(s);
    ABFHeader h;
    const ReadStatus status = ReadABFHeader(ByteSpan(b.data(), b.size()), h, 3);
    ASSERT_TRUE(status.ok) << status.reason;
    EXPECT_EQ(h.ChannelName[0], "Vm");
    EXPECT_EQ(h.ChannelUnits[0], "mV");
    EXPECT_EQ(h.ChannelName[1], "Im");
    EXPECT_EQ(h.ChannelUnits[1], "pA");
    EXPECT_EQ(rec.VmChannel[0], 0);
    EXPECT_EQ(rec.ImChannel[0], 1);
  }
}

TEST_F(PaddedNames, DdfUnits) {
  fx::DDFSpec spec;
  spec.units = {"pA" + kNul3, " mV" + kNul3};
  DDFHeader h;
  ASSERT_TRUE(ParseDDFHeader(fx::MakeDDF(spec), h).ok);
  EXPECT_EQ(h.adcunits[0], "pA");
  EXPECT_EQ(h.adcunits[1], "mV");
  EXPECT_EQ(rec.ImChannel[0], 0);
  EXPECT_EQ(rec.VmChannel[0], 1);
}

TEST_F(PaddedNames, OsfMarkNamesAndOvnbElectrodeNames) {
  const std::string osf =
      testfiles::MakeOSF({"Mark 1" + kNul3, "Mark 2   "}, {{0.5, 1.0, 1.5, 2.0}, {0.25, 3.0}});
  ASSERT_TRUE(ParseOSFFile(osf).ok);
  EXPECT_EQ(rec.ElectrodeNames[0], "Mark 1");
  EXPECT_EQ(rec.ElectrodeNames[1], "Mark 2");

  const std::string ovnbHeader =
      "** Ovantrellium\r\nNumChannels=2\r\nNumSamples=2000\r\nChNames=12" + kNul3 +
      "; 33 ;\r\n**\r\n";
  ASSERT_TRUE(ParseOvnbHeader(ovnbHeader).ok);
  EXPECT_EQ(rec.ElectrodeNames[0], "12");
  EXPECT_EQ(rec.ElectrodeNames[1], "33");
}

}  // namespace
}  // namespace ovn
