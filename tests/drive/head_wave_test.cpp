// Head wave and temperature of the printer object on the simulated board: the order in which a new
// waveform is applied around spitting, the DC component kept from it, and the raw head readings in
// degrees for each head family.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board_record.h"
#include "corvane_fixture.h"

namespace corvanetest {
namespace {

constexpr std::uint16_t kWaveSelect1 = 4358;

class HeadWaveTest : public CorvaneTest {
 protected:
  void SetUp() override {
    ReadConfiguration();
    Config().stVersionManagerParam.wHeadType = 257;  // a head type of the default wave table
    Connect();
  }
};

TEST_F(HeadWaveTest, RawReadingsBecomeDegreesByHeadFamily) {
  CCorvanePoc& poc = Poc();
  struct Case {
    std::uint16_t headType;
    int head;
    std::uint16_t raw;
    float degrees;  // the value left alone when the family is unknown
  };
  const std::vector<Case> cases = {
      {257, 1, 128, 45.344f}, {257, 1, 16, 100.0f},  {257, 3, 240, -20.0f}, {259, 8, 15, 0.0f},
      {260, 1, 128, 45.344f}, {513, 1, 100, 26.33f}, {514, 2, 100, 26.33f}, {1000, 1, 128, -99.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "head type " << k.headType << " raw " << k.raw);
    Config().stVersionManagerParam.wHeadType = k.headType;
    const auto reg = static_cast<std::uint16_t>(simreg::kHeadTemperature + (k.head >= 2 ? k.head - 1 : 0));
    Board().SetInput(reg, k.raw);
    float degrees = -99.0f;
    EXPECT_EQ(poc.POCGetHeadTemperature(k.head, &degrees), 1);
    EXPECT_NEAR(degrees, k.degrees, 0.005f);
  }
  EXPECT_NEAR(poc.POCCalculatedTemperatureEPSON(128), 45.344f, 0.005f);
  EXPECT_NEAR(poc.POCCalculatedTemperatureRICOH(100), 26.33f, 0.005f);
}

// Spitting is held off while the waveform changes, the wave is applied after its mode, and spitting
// comes back as the configuration has it.
TEST_F(HeadWaveTest, ANewWaveIsAppliedWithSpittingHeldOff) {
  CCorvanePoc& poc = Poc();
  __POC_PRINT_PARAM& c = Config();
  c.bShowflashSwitchEnable = 1;
  c.bflashSwitch = 1;
  c.wflashFrequency = 3;
  c.nPointMode = 1;
  ASSERT_EQ(poc.m_pDrumlin->LoadWaveTable(), 1);  // as the start-up does
  Board().ClearRecord();
  EXPECT_EQ(poc.POCSetWave(1), 1);
  const std::vector<boardsim::HostAction> record = Board().Record();
  const std::vector<BoardEvent> events = MaintenanceEvents(record);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].text, "flash(0,0)");
  EXPECT_EQ(events[1].text, "flash(1,2500)");
  std::size_t apply = 0, select = 0;
  std::uint16_t selected = 0;
  for (std::size_t i = 0; i < record.size(); ++i) {
    if (record[i].kind != boardsim::HostAction::Kind::kRegisterWrite) continue;
    if (record[i].reg == simreg::kWaveApply && (record[i].value & 8) != 0 && apply == 0) apply = i;
    if (record[i].reg == kWaveSelect1) {
      select = i;
      selected = record[i].value;
    }
  }
  ASSERT_NE(select, 0u) << "the default wave table has the configured head and dot mode";
  EXPECT_LT(events[0].at, select);
  EXPECT_LT(select, apply);
  EXPECT_LT(apply, events[1].at);
  EXPECT_EQ(poc.POCGetDefaultDCcomponent(), selected);

  // Without the restore spitting stays off.
  Board().ClearRecord();
  EXPECT_EQ(poc.POCSetWave(0), 1);
  const std::vector<BoardEvent> held = MaintenanceEvents(Board().Record());
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].text, "flash(0,0)");

  poc.POCSetInitPrinterStatus(0);
  Board().ClearRecord();
  EXPECT_EQ(poc.POCSetWave(1), 0);
  EXPECT_EQ(poc.POCGetDefaultDCcomponent(), 0);
  float degrees = 5.0f;
  EXPECT_EQ(poc.POCGetHeadTemperature(1, &degrees), 0);
  EXPECT_EQ(degrees, 0.0f);
  EXPECT_TRUE(Board().Record().empty());
}

}  // namespace
}  // namespace corvanetest
