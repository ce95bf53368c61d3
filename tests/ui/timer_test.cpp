// Timers on the headless virtual clock.
#include "platform/clock.h"
#include "ui_fixture.h"

namespace {

using uitest::UiTest;
using Fired = std::vector<std::pair<int, std::uint64_t>>;

class Timers : public UiTest {
 protected:
  void SetUp() override {
    host.Create(nullptr);
    // Times are logged relative to start, so the expected values do not depend on where the
    // virtual clock begins.
    host.BindTimer([this](int id) { fired.push_back({id, face.Now() - start}); });
    start = face.Now();
  }
  ui::Dialog host{"host"};
  Fired fired;
  std::uint64_t start = 0;
};

TEST_F(Timers, FireAtTheirTimesInOrder) {
  host.SetTimer(1, 500);
  host.SetTimer(2, 300);
  const auto tick = platform::clock::TickCount64();
  // Stops one short of 1000, where timer 1 is due a second time; timer 2 has fired at 300, 600 and
  // 900 by then.
  face.AdvanceTime(999);
  EXPECT_EQ(fired, (Fired{{2, 300}, {1, 500}, {2, 600}, {2, 900}}));
  face.AdvanceTime(1);
  EXPECT_EQ(fired.back(), (std::pair<int, std::uint64_t>{1, 1000}));
  EXPECT_GE(platform::clock::TickCount64() - tick, 1000u);
}

TEST_F(Timers, KillSetAgainAndDestroy) {
  host.SetTimer(1, 100);
  host.BindTimer([&](int id) {
    fired.push_back({id, face.Now() - start});
    host.KillTimer(1);  // a one-shot
  });
  face.AdvanceTime(500);
  EXPECT_EQ(fired, (Fired{{1, 100}}));
  // Set at 500, so first due at 700. Setting it again at 600 moves that to 800: nothing fires up
  // to 750, and the last 50 reach it.
  host.SetTimer(3, 200);
  face.AdvanceTime(100);
  host.SetTimer(3, 200);  // setting it again restarts the period
  face.AdvanceTime(150);
  EXPECT_EQ(fired.size(), 1u);
  face.AdvanceTime(50);
  EXPECT_EQ(fired.back(), (std::pair<int, std::uint64_t>{3, 800}));
  host.SetTimer(4, 10);
  // Timers 3 and 4 are still running; destroying their window must take both away.
  host.Destroy();
  EXPECT_FALSE(app.NextTimerDue().has_value());
}

TEST_F(Timers, TimerIsNotReenteredWhileItsHandlerRunsAModalLoop) {
  int outer = 0;
  host.BindTimer([&](int) {
    ++outer;
    ui::Dialog nested("nested");
    nested.BindTimer([&](int) { nested.EndDialog(ui::IDOK); });
    nested.BindDestroy([] {});
    // Set at 100, so the nested dialog ends at 1100, which is where the outer AdvanceTime(100)
    // finds the clock.
    face.AnswerModal([&](ui::Dialog& d) { d.SetTimer(1, 1000); });
    nested.DoModal();
  });
  host.SetTimer(9, 100);
  face.AdvanceTime(100);
  EXPECT_EQ(outer, 1);  // its 100 ms period passed ten times inside the nested loop
  EXPECT_EQ(face.Now() - start, 1100u);
}

}  // namespace
