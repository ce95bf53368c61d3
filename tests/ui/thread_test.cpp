// Posting from other threads, blocking calls from workers, and worker ownership by windows.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "ui_fixture.h"

namespace {

using uitest::UiTest;

class Threads : public UiTest {};

// A face that notes the thread each message box is shown on.
class ThreadNotingFace : public ui::Headless {
 public:
  std::thread::id shownOn;
  int ShowMessageBox(const ui::MessageBoxRequest& req) override {
    shownOn = std::this_thread::get_id();
    return Headless::ShowMessageBox(req);
  }
};

TEST(ThreadsBox, MessageBoxFromWorkerIsAnsweredOnTheUiThread) {
  auto owned = std::make_unique<ThreadNotingFace>();
  ThreadNotingFace& face = *owned;
  ui::Application app(std::move(owned));
  face.AnswerMessageBox(ui::IDRETRY, "Board");
  std::atomic<int> answer{0};
  std::thread worker([&] {
    answer = ui::MessageBox("Board not found", std::string("Error"), ui::MB_RETRYCANCEL | ui::MB_ICONERROR);
  });
  ASSERT_TRUE(face.RunUntil([&] { return answer.load() != 0; }));
  worker.join();
  EXPECT_EQ(answer.load(), ui::IDRETRY);
  EXPECT_EQ(face.shownOn, std::this_thread::get_id());
  ASSERT_EQ(face.MessageBoxes().size(), 1u);
  EXPECT_EQ(face.MessageBoxes()[0].request.style, ui::MB_RETRYCANCEL | ui::MB_ICONERROR);
  EXPECT_EQ(face.MessageBoxes()[0].request.caption, std::optional<std::string>("Error"));
  EXPECT_THAT(face.Failures(), ::testing::IsEmpty());
}

TEST_F(Threads, PostsKeepEachThreadsOrder) {
  constexpr int kThreads = 4, kPosts = 200;
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) app.Post([&seen, t, i] { seen[t].push_back(i); });
    });
  for (auto& th : threads) th.join();
  face.Pump();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kPosts));
    EXPECT_TRUE(std::is_sorted(seen[t].begin(), seen[t].end()));
  }
}

TEST_F(Threads, PostToAWindowThatIsGoneDoesNothing) {
  auto w = std::make_unique<ui::Dialog>("gone");
  w->Create(nullptr);
  int ran = 0;
  w->Post([&] { ++ran; });
  w.reset();
  face.Pump();
  EXPECT_EQ(ran, 0);
}

// A worker blocked in a call to the UI thread while its window is destroyed: the window keeps serving
// calls while it joins, so neither side waits forever.
TEST_F(Threads, DestroyingAWindowJoinsAWorkerBlockedOnTheUi) {
  auto w = std::make_unique<ui::Dialog>("owner");
  w->Create(nullptr);
  std::atomic<int> calls{0};
  w->StartWorker([&](std::stop_token st) {
    while (!st.stop_requested()) app.Invoke([&] { ++calls; });
  });
  while (calls.load() < 3) face.Pump();
  EXPECT_EQ(w->RunningWorkers(), 1u);
  w.reset();  // must return
  EXPECT_EQ(app.RunningWorkers(), 0u);
}

TEST(ThreadsShutdown, WorkerWaitingWhenTheApplicationEndsGetsTheSafeAnswer) {
  auto app = std::make_unique<ui::Application>();
  std::atomic<int> answer{0};
  std::thread worker(
      [&] { answer = ui::MessageBox("Resume the unfinished job?", std::nullopt, ui::MB_YESNO); });
  ASSERT_TRUE(app->WaitForPosted(std::chrono::seconds(5)));
  // The call is queued, never run: ending the application releases the worker.
  app.reset();
  worker.join();
  EXPECT_EQ(answer.load(), ui::IDNO);
  EXPECT_EQ(ui::MessageBox("no UI"), ui::IDOK);
}

}  // namespace
