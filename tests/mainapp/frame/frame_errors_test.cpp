// The error display: entries taken from the print-drive object's error history one per 100 ms tick,
// their texts from the error file, paging with next and previous, the newest thousand kept, and
// errors posted from other threads while the timer reads.
#include <regex>

#include "frame_fixture.h"

namespace {

using frametest::FrameTest;

// The tests post codes through Poc() and move the face's clock with Tick, so entries are taken
// only when a test lets time pass, and Shown() then gives the text the operator would read.
// Numbers start at 1 and follow the order of taking; the next and previous commands move the shown
// number without taking anything. Every test starts with the link down.
class ErrorsTest : public FrameTest {
 protected:
  std::string Shown() { return Frame().m_pErrorBar->Message(); }
};

// A byte-order mark: unmarked text with bytes beyond ASCII is read in the legacy code page.
TEST_F(ErrorsTest, ABurstIsShownOneEntryPerTickThenPagedBackToTheFirst) {
  folder_.Write("Language/Error_chs.er", "\xEF\xBB\xBF[ErrorString]\n10030 = 缺纸\n");
  ASSERT_TRUE(Start(false));
  // All three wait before the first tick, so each later Tick(100) takes exactly one. Only 10030 is
  // in the file; the other two show an empty message.
  for (std::uint32_t code : {10022u, 10030u, 10031u}) Poc().POCSetLastError(code);
  Tick(100);
  EXPECT_THAT(Shown(), ::testing::StartsWith("错误编号:1   错误代码:10022   错误信息:   出错时间:"));
  Tick(100);
  // The whole text has to match, so nothing may follow the time.
  EXPECT_TRUE(std::regex_match(Shown(), std::regex("错误编号:2   错误代码:10030   错误信息:缺纸   出错时间:"
                                                   "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
      << Shown();
  Tick(100);
  EXPECT_THAT(Shown(), ::testing::StartsWith("错误编号:3   错误代码:10031   "));
  EXPECT_FALSE(Frame().IsCommandEnabled(CMainFrame::ID_BTN_ERROR_NEXT));
  EXPECT_TRUE(Frame().IsCommandEnabled(CMainFrame::ID_BTN_ERROR_PREVIOUS));

  EXPECT_TRUE(Frame().ExecuteCommand(CMainFrame::ID_BTN_ERROR_PREVIOUS));
  EXPECT_TRUE(Frame().ExecuteCommand(CMainFrame::ID_BTN_ERROR_PREVIOUS));
  EXPECT_THAT(Shown(), ::testing::StartsWith("错误编号:1   "));
  EXPECT_FALSE(Frame().IsCommandEnabled(CMainFrame::ID_BTN_ERROR_PREVIOUS));
  // Called directly because the command is disabled here: the handler has to keep the limit
  // itself.
  Frame().OnErrorPrevious();  // "previous" on the first keeps the first
  EXPECT_THAT(Shown(), ::testing::StartsWith("错误编号:1   "));
  EXPECT_TRUE(Frame().ExecuteCommand(CMainFrame::ID_BTN_ERROR_NEXT));
  EXPECT_THAT(Shown(), ::testing::StartsWith("错误编号:2   "));

  EXPECT_TRUE(Frame().ExecuteCommand(CMainFrame::ID_BTN_ERROR_HIDE));
  EXPECT_FALSE(Frame().m_pErrorBar->IsVisible());
  EXPECT_TRUE(Frame().ExecuteCommand(CMainFrame::ID_BTN_ERROR_SHOW));
  EXPECT_TRUE(Frame().m_pErrorBar->IsVisible());
}

TEST_F(ErrorsTest, MessagesFollowTheLanguageStoredAtEachError) {
  folder_.Write("Language/Error_chs.er", "\xEF\xBB\xBF[ErrorString]\n10031 = 缺墨\n");
  folder_.Write("Language/Error_enu.er", "[ErrorString]\n10031 = Ink lacking\n");
  ASSERT_TRUE(Start(false));
  Poc().POCSetLastError(10031);
  Tick(100);
  EXPECT_THAT(Shown(), ::testing::HasSubstr("错误信息:缺墨   "));
  // The frame keeps running, so the same code gets its new text only if the language is looked up
  // again after the start.
  WriteKey(folder_ / "Language/lgcfg.cfg", "CONFIG_CFG", "strLanguage", "enu");
  Poc().POCSetLastError(10031);
  Tick(100);
  EXPECT_THAT(Shown(), ::testing::HasSubstr("错误信息:Ink lacking   "));
  // A code the file lacks, or no file: the entry still shows, with an empty message.
  Poc().POCSetLastError(10022);
  WriteKey(folder_ / "Language/lgcfg.cfg", "CONFIG_CFG", "strLanguage", "../x");
  Poc().POCSetLastError(10031);
  // Two entries are waiting, so 200 ms takes both; after the two above, the last is number 4.
  Tick(200);
  EXPECT_THAT(Shown(), ::testing::StartsWith("错误编号:4   错误代码:10031   错误信息:   "));
}

TEST_F(ErrorsTest, TheListKeepsTheNewestThousandAndPreviousStopsAtTheOldestKept) {
  ASSERT_TRUE(Start(false));
  for (std::uint32_t i = 0; i < 1005; ++i) Poc().POCSetLastError(20000 + i);
  // Number n carries code 19999 + n. Of 1005 entries the first five are dropped, which leaves
  // number 6 with code 20005 as the oldest.
  Tick(1005 * 100);
  EXPECT_EQ(Frame().m_nErrorsTaken, 1005u);
  EXPECT_EQ(Frame().m_ErrorShowList.Count(), CErrorShowList::kMaxEntries);
  EXPECT_EQ(Frame().m_ErrorShowList.FirstNumber(), 6u);
  EXPECT_THAT(Shown(), ::testing::StartsWith("错误编号:1005   错误代码:21004   "));
  // One above the oldest kept, which saves 998 steps back from 1005.
  Frame().m_nCurrentError = 7;
  Frame().OnErrorPrevious();
  EXPECT_THAT(Shown(), ::testing::StartsWith("错误编号:6   错误代码:20005   "));
  EXPECT_FALSE(Frame().IsCommandEnabled(CMainFrame::ID_BTN_ERROR_PREVIOUS));
  Frame().OnErrorPrevious();
  EXPECT_THAT(Shown(), ::testing::StartsWith("错误编号:6   "));
}

TEST_F(ErrorsTest, ErrorsPostedFromThreadsWhileTheTimerReadsAreAllShownInTheirOrder) {
  ASSERT_TRUE(Start(false));
  constexpr int kThreads = 4, kEach = 40;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([this, t] {
      // kEach stays below 100, so a code tells its thread and index: 30217 is thread 2, index 17.
      for (int i = 0; i < kEach; ++i) Poc().POCSetLastError(static_cast<std::uint32_t>(30000 + t * 100 + i));
    });
  for (int guard = 0; guard < 2000 && Frame().m_nErrorsTaken < kThreads * kEach; ++guard) Tick(100);
  // Joined before the assertion, since a failed ASSERT returns and destroying a joinable thread
  // ends the process.
  for (auto& p : posters) p.join();
  Tick(100);
  ASSERT_EQ(Frame().m_nErrorsTaken, static_cast<unsigned>(kThreads * kEach));
  // The index expected next from each thread. Threads may interleave freely, but each one's codes
  // must keep their posting order.
  int next[kThreads] = {};
  for (unsigned n = 1; n <= Frame().m_nErrorsTaken; ++n) {
    const __ERROR_SHOW_HISTORY* e = Frame().m_ErrorShowList.Entry(n);
    ASSERT_NE(e, nullptr);
    const int code = std::stoi(e->strCode) - 30000;
    EXPECT_EQ(code % 100, next[code / 100]++) << "thread " << code / 100;
  }
}

}  // namespace
