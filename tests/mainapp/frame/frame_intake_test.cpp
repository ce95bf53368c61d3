// Job intake: mailslot messages as a job sender writes them into the main program's slot, each read on
// one 100 ms tick and turned into the task list's intake calls; a slot held elsewhere.
#include "frame_fixture.h"
#include "platform/mailslot.h"

namespace {

using frametest::FrameTest;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Sends raw messages to the running frame through the platform's mailslot and compares the calls
// recorded by the fake views with an exact list. The parameterised test takes its rows from the
// table below it; the plain tests cover pacing, a slot already taken and network printing switched
// off. The messages come from this builder, which lays out the type at byte 0, up to 260 path
// bytes from byte 1 and the kind at byte 261. It fills a buffer of at least the full struct first
// and resizes last, so the fixed offsets stay in bounds even when a short size is asked for.
std::vector<std::uint8_t> Message(std::uint8_t type, const std::string& path, std::uint8_t kind,
                                  std::size_t size = sizeof(MailslotJobMessage)) {
  // Zero filling ends any path shorter than 260 bytes; a path of exactly 260 leaves no terminator
  // in the field.
  std::vector<std::uint8_t> bytes(std::max(size, sizeof(MailslotJobMessage)), 0);
  bytes[0] = type;
  std::memcpy(bytes.data() + 1, path.data(), std::min<std::size_t>(path.size(), 260));
  bytes[261] = kind;
  // Bytes past the struct get a non-zero filler, so a reader that took them in would not see
  // harmless zeros.
  for (std::size_t i = sizeof(MailslotJobMessage); i < bytes.size(); ++i) bytes[i] = 0xEE;
  bytes.resize(size);
  return bytes;
}

// Both functions take the job file's path because it lies in the test's own folder and is known
// only at run time. PrintTo makes a failure show the case name.
struct SlotCase {
  const char* name;
  friend void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }
  std::function<std::vector<std::uint8_t>(const std::string& file)> message;
  std::function<std::vector<std::string>(const std::string& file)> calls;
};

class MailslotIntake : public FrameTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(MailslotIntake, EachMessageMakesItsCalls) {
  ASSERT_TRUE(Start());  // connected: a refusal goes to the log
  const std::string file = (folder_ / "job.prn").string();
  folder_.Write("job.prn", "print file");
  // Cleared after the start and before the send, so that the list compared below holds only what
  // this message caused.
  ViewCalls().Clear();
  const auto bytes = GetParam().message(file);
  ASSERT_TRUE(platform::MailslotSend(kLumvexMailslotName, bytes.data(), bytes.size()));
  Tick(CMainFrame::kJobIntakePeriodMs);
  EXPECT_THAT(ViewCalls().All(), ElementsAreArray(GetParam().calls(file)));
  // Type 0 with no calls expected means a refusal, which must also reach the error log. An ignored
  // type such as 7 expects no calls either, but no log line is asked of it.
  if (GetParam().calls(file).empty() && bytes[0] == 0) {
    EXPECT_TRUE(frametest::Eventually([&] {
      const auto t = LogTexts(LOG_LEVEL_ERROR);
      return std::any_of(t.begin(), t.end(),
                         [](const std::string& s) { return s.rfind("mailslot job refused", 0) == 0; });
    }));
  }
}

using Strings = std::vector<std::string>;
const auto kNone = [](const std::string&) { return Strings{}; };

INSTANTIATE_TEST_SUITE_P(
    Messages, MailslotIntake,
    ::testing::Values(
        SlotCase{"CompleteFileAtOnce", [](auto& f) { return Message(0, f, 0); },
                 [](auto& f) {
                   return Strings{"SetReceiveSerial", "AddReceivedFileTask(" + f + ")"};
                 }},
        SlotCase{"SectionFilesKind1", [](auto&) { return Message(0, "/jobs/a.prn", 1); },
                 [](auto&) {
                   // No file is created at this path, so kinds 1 and 3 are expected to start the
                   // thread without the file being there, unlike kind 0.
                   return Strings{"SetReceiveSerial", "StartFileJobThread(/jobs/a.prn)"};
                 }},
        SlotCase{"SectionFilesKind3", [](auto&) { return Message(0, "/jobs/a.prn", 3); },
                 [](auto&) {
                   return Strings{"SetReceiveSerial", "StartFileJobThread(/jobs/a.prn)"};
                 }},
        SlotCase{"OtherKindOnlyTheSerial", [](auto&) { return Message(0, "/jobs/a.prn", 2); },
                 [](auto&) { return Strings{"SetReceiveSerial"}; }},
        SlotCase{"CancelTheReceivedJob", [](auto&) { return Message(1, "", 0); },
                 [](auto&) {
                   return Strings{"DeleteTasks(1)", "RequestAbortFileJob"};
                 }},
        SlotCase{"AbortTheNetworkJob", [](auto&) { return Message(2, "", 0); },
                 [](auto&) { return Strings{"RequestAbortNetworkJob"}; }},
        SlotCase{"OtherTypeIgnored", [](auto&) { return Message(7, "/jobs/a.prn", 1); }, kNone},
        SlotCase{"LongerMessageCut", [](auto&) { return Message(0, "/jobs/a.prn", 1, 300); },
                 [](auto&) {
                   // The 300 bytes carry an intact path and kind in front of the filler, so the
                   // calls match those of the exact-size message.
                   return Strings{"SetReceiveSerial", "StartFileJobThread(/jobs/a.prn)"};
                 }},
        // Ten bytes: the rest, the kind included, stays cleared.
        SlotCase{"ShortMessageKeepsKindZero", [](auto&) { return Message(0, "/bin/sh", 1, 10); },
                 [](auto&) {
                   // Ten bytes hold the type and nine path bytes: the seven of "/bin/sh" and two
                   // zeros that end it. The path must name a real file on the test machine, since
                   // kind 0 refuses a missing one.
                   return Strings{"SetReceiveSerial", "AddReceivedFileTask(/bin/sh)"};
                 }},
        SlotCase{"PathWithoutTerminatorRefused",
                 [](auto&) { return Message(0, "/" + std::string(259, 'a'), 1); }, kNone},
        SlotCase{"EmptyPathRefused", [](auto&) { return Message(0, "", 1); }, kNone},
        SlotCase{"RelativePathRefused", [](auto&) { return Message(0, "jobs\\a.prn", 1); }, kNone},
        SlotCase{"ControlCharacterRefused", [](auto&) { return Message(0, "/jobs/a\n.prn", 1); }, kNone},
        SlotCase{"MissingCompleteFileRefused", [](auto& f) { return Message(0, f + ".gone", 0); }, kNone},
        SlotCase{"FolderAsCompleteFileRefused",
                 [](auto& f) { return Message(0, std::filesystem::path(f).parent_path().string(), 0); },
                 kNone}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, OneMessageIsTakenPerTick) {
  ASSERT_TRUE(Start(false));
  ViewCalls().Clear();
  // All three are queued before time moves, so the first period can show whether the intake drains
  // the slot or takes one message.
  for (int i = 0; i < 3; ++i) {
    const auto bytes = Message(2, "", 0);
    ASSERT_TRUE(platform::MailslotSend(kLumvexMailslotName, bytes.data(), bytes.size()));
  }
  Tick(CMainFrame::kJobIntakePeriodMs);
  EXPECT_EQ(ViewCalls().Count("RequestAbortNetworkJob"), 1u);
  Tick(2 * CMainFrame::kJobIntakePeriodMs);
  // The count runs on from the first tick: 1 plus one for each of the two further periods makes 3.
  EXPECT_EQ(ViewCalls().Count("RequestAbortNetworkJob"), 3u);
}

TEST_F(FrameTest, ASlotHeldElsewherePostsTheErrorShownOnTheFirstTick) {
  // Held until the test ends, so the name is already taken when the frame starts and tries to
  // create its own slot.
  auto held = platform::Mailslot::Create(kLumvexMailslotName);
  ASSERT_TRUE(held);
  ASSERT_TRUE(Start(false));
  EXPECT_EQ(Frame().m_pMailslot, nullptr);
  EXPECT_EQ(Errors(), std::vector<std::uint32_t>{10022});
  Tick(CMainFrame::kErrorShowPeriodMs);
  EXPECT_THAT(Frame().m_pErrorBar->Message(), ::testing::HasSubstr("10022"));
  EXPECT_TRUE(Frame().m_pErrorBar->IsVisible());
}

TEST_F(FrameTest, WithoutNetworkPrintingNoSlotIsMadeAndNothingIsPolled) {
  SetMachine("nNetworkPrinting", "0");
  ASSERT_TRUE(Start(false));
  EXPECT_EQ(Frame().m_pMailslot, nullptr);
  // The send fails because nobody has created a slot of that name, which confirms the null pointer
  // above from the sender's side.
  EXPECT_FALSE(platform::MailslotSend(kLumvexMailslotName, "x", 1));
  ViewCalls().Clear();
  // A pending stop request gives the polling something to act on; without it an empty call list
  // would prove less. The 1000 ms that follow span ten intake periods.
  Tasks().stopRequest = "/temp/job";
  Tick(1000);
  EXPECT_THAT(ViewCalls().All(), IsEmpty());
}

}  // namespace
