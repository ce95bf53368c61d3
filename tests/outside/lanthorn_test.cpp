// The network job receiver over loopback: a job from lanthorn_send lands as its section files under
// temp/ with its serial; every bad message ends its job with its error, closes the link and leaves
// nothing but the sections taken before it; one sender at a time; a stop reaches the sender.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "outside/lanthorn/nw_receive.h"
#include "outside/lanthorn/protocol.h"
#include "platform/clock.h"
#include "support/prn_file_writer.h"
#include "support/temp_program_folder.h"

namespace fs = std::filesystem;
using namespace lanthorn;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that is missing or cannot be opened gives an empty string, so an absent section shows up
// as a wrong size, not as an exception.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below root, relative.
std::set<std::string> Files(const fs::path& root) {
  std::set<std::string> out;
  // Directories are walked but not listed. The iterator throws when root itself does not exist.
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_directory()) out.insert(fs::relative(e.path(), root).string());
  }
  return out;
}

// What one call of Next saw. The serial and path are filled only when ready is true; an error
// leaves them at 0 and empty.
struct Event {
  int error = 0;
  bool ready = false;
  std::uint32_t serial = 0;
  std::string path;
};

// A sender of raw bytes: what a RIP, or anything else, may put on the link.
class RawSender {
 public:
  // gtest's ASSERT macros cannot be used in a constructor, so a failed connect is only remembered
  // and the test asks Connected() itself.
  explicit RawSender(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  }
  ~RawSender() { Close(); }
  bool Connected() const { return connected_; }
  // The receiver may have closed the link already, and MSG_NOSIGNAL turns the SIGPIPE that would
  // kill the test program into a plain error. The result is dropped on purpose: the tests judge by
  // the replies and the files.
  void Send(const Bytes& b) const { (void)!::send(fd_, b.data(), b.size(), MSG_NOSIGNAL); }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    // Resetting the descriptor makes a second Close harmless. A case may close mid-job and the
    // destructor closes again, by which time the number could belong to another socket.
    fd_ = -1;
  }
  // Replies until the receiver closes its side, upTo replies came or seconds passed; eof tells whether
  // the receiver closed.
  std::vector<Reply> ReadToEnd(bool* eof, std::size_t upTo = SIZE_MAX, int ms = 5000) const {
    Bytes bytes;
    *eof = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // A reply is 12 bytes and only whole ones count: 11 bytes are none yet, 12 satisfy an upTo of
    // 1. One read may bring several, so more than upTo can be returned.
    while (std::chrono::steady_clock::now() < until && bytes.size() / 12 < upTo) {
      pollfd p{fd_, POLLIN, 0};
      // The short wait brings the loop back to its deadline when nothing arrives.
      if (::poll(&p, 1, 20) <= 0) continue;
      std::uint8_t chunk[64];
      const ssize_t n = ::recv(fd_, chunk, sizeof(chunk), 0);
      // 0 is an orderly close. A negative result, such as a reset after the receiver closed with
      // bytes still unread, counts as closed too.
      if (n <= 0) {
        *eof = true;
        break;
      }
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
    std::vector<Reply> out;
    // A tail shorter than 12 bytes is dropped, and so is a reply DecodeReply does not accept;
    // callers notice either by the number of replies.
    for (std::size_t i = 0; i + 12 <= bytes.size(); i += 12) {
      if (auto r = DecodeReply(std::span(bytes.data() + i, 12))) out.push_back(*r);
    }
    return out;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// A job of lines × 4 colours, 40 pixels at 2 bits (48 bytes a line): 256-line sections.
struct TestJob {
  explicit TestJob(std::uint32_t lines, int dialect = 1)
      : dialect(dialect), header(testsupport::MakePrnHeader(40, lines, 4)) {
    // EncodeHeader writes straight into this buffer, so it must have the dialect's size first.
    headerBytes.resize(prn::HeaderSize(dialect));
    prn::EncodeHeader(dialect, header, headerBytes.data());
    check.active = true;
    check.header = header;
    check.rowBytes = prn::BytesPerLineAllColours(header);
    // Rounded up to whole sections: 600 lines in sections of 256 give 3, and 1100 give 5.
    check.sectionCount = prn::SectionCount(lines, kLinesPerSection);
  }
  Bytes Job(std::uint32_t serial, std::string_view name = "poster") const {
    return EncodeJob(serial, name, headerBytes);
  }
  Bytes SectionData(std::uint32_t k) const {
    Bytes d;
    const std::uint32_t first = k * kLinesPerSection;
    for (std::uint32_t y = first; y < std::min(first + kLinesPerSection, header.dwHeight); ++y)
      for (std::uint32_t c = 0; c < header.dwColorNum; ++c) {
        const auto row = testsupport::ExpectedRow(header, y, c);
        d.insert(d.end(), row.begin(), row.end());
      }
    return d;
  }
  Bytes Section(std::uint32_t k) const { return Frame(k, SectionData(k)); }
  // Index and data are given separately so that a test can label a section wrongly or give it the
  // size of another. The length in the header follows the data actually passed.
  static Bytes Frame(std::uint32_t k, const Bytes& data) {
    Bytes f = EncodeSectionHeader(k, data.size());
    f.insert(f.end(), data.begin(), data.end());
    return f;
  }
  std::uint32_t Sections() const { return check.sectionCount; }

  int dialect;
  _VUNT_Prn_Image_Info header;
  Bytes headerBytes;
  JobCheck check;
};

// What a sender has printed so far.
class Printed {
 public:
  // Text is gathered, not matched piece by piece, so words split over two reads are still found,
  // and so is text printed before anyone waited.
  void Add(const std::string& text) {
    std::lock_guard lock(m_);
    text_ += text;
    cv_.notify_all();
  }
  // Wakes a waiter at once when the sender is finished, so that it need not sit out its whole
  // time.
  void End() {
    std::lock_guard lock(m_);
    ended_ = true;
    cv_.notify_all();
  }
  // True once text was printed; false when the sender ended or seconds passed first.
  bool WaitFor(const std::string& text, int ms = 10000) {
    std::unique_lock lock(m_);
    // The wait also ends when the sender does, so the text is looked for once more, still under
    // the lock. A sender that printed it and then ended gives true; one that ended without it
    // gives false.
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      return ended_ || text_.find(text) != std::string::npos;
    }) && text_.find(text) != std::string::npos;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::string text_;
  bool ended_ = false;
};

// Joins messages into one buffer, so they go out in one send and follow each other without a gap
// on the link.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class LanthornTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port, which ListeningPort then tells, so test programs
    // running side by side do not collide. The settings must be there before Init.
    folder_.Write("config\\Lanthorn.ini", "[Lanthorn]\nAddress=127.0.0.1\nPort=0\n");
    ASSERT_EQ(receiver_.Init(Temp().c_str()), 1);
    port_ = receiver_.ListeningPort();
    ASSERT_GT(port_, 0);
  }

  // The closing slash is needed: file names are appended to this string directly.
  std::string Temp() const { return (folder_.Path() / "temp").string() + "/"; }

  // The next thing IsDataRecived reports within a few seconds (error 0 and not ready: nothing).
  Event Next(int ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    Event e;
    // The receiver is asked at least once even with ms at 0, which makes Next(0) a single look
    // without waiting. Otherwise the first error or ready job ends the loop.
    do {
      int ready = 0;
      e.error = receiver_.IsDataRecived(ready);
      e.ready = ready != 0;
      if (e.ready) {
        e.serial = receiver_.GetJobSn();
        e.path = receiver_.GetPathName();
      }
      if (e.error != 0 || e.ready) return e;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < until);
    return e;
  }

  // lanthorn_send on its own thread: its exit status and what it printed; printed, when given, sees the
  // lines as they come.
  std::future<std::pair<int, std::string>> Send(const fs::path& file, const std::string& options,
                                                std::shared_ptr<Printed> printed = nullptr) const {
    // Standard error is joined in, so whatever the sender complains about is in the text a failed
    // check prints. The shell splits the options, so a value with a space has to bring its own
    // quotes.
    const std::string cmd = (testsupport::DefaultProgramFolder() / "lanthorn_send").string() + " --port " +
                            std::to_string(port_) + " " + options + " " + file.string() + " 2>&1";
    // The sender runs beside the test, which has to keep asking the receiver meanwhile. The lambda
    // holds its own share of printed, so it outlives a test that leaves early; the future's
    // destructor then waits for the sender to end.
    return std::async(std::launch::async, [cmd, printed] {
      std::string out;
      FILE* p = ::popen(cmd.c_str(), "r");
      if (p == nullptr) return std::pair<int, std::string>{-1, ""};
      char buffer[256];
      while (std::fgets(buffer, sizeof(buffer), p) != nullptr) {
        out += buffer;
        if (printed) printed->Add(buffer);
      }
      if (printed) printed->End();
      const int status = ::pclose(p);
      // A sender that did not exit by itself, for instance one killed by a signal, gives -1, which
      // no expected status equals.
      return std::pair<int, std::string>{WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
    });
  }

  // The file lies beside temp/, not in it, so it never counts among the received files.
  fs::path PrintFile(const TestJob& job, const char* name) const {
    const fs::path p = folder_.Path() / name;
    testsupport::PrnFileWriter(job.dialect, job.header).WriteWhole(p);
    return p;
  }

  // For serial 7 and section 0 this is temp/NetJob_7.prn~section000.emp, the same name the
  // receiver gives the file.
  std::string SectionPath(std::uint32_t serial, int k) const {
    return prn::SectionFileName(Temp() + JobFileName(serial), k);
  }

  // Declared before the receiver and so destroyed after it: the folder stays while the receiver
  // shuts down.
  testsupport::TempProgramFolder folder_;
  CNWReceive receiver_;
  int port_ = 0;
};

TEST_F(LanthornTest, AJobLandsAsItsSectionFilesUnderItsSerialInEveryHeaderDialect) {
  for (int dialect = 1; dialect <= 4; ++dialect) {
    SCOPED_TRACE(dialect);
    const TestJob job(600, dialect);  // sections of 256, 256 and 88 lines
    const fs::path file = PrintFile(job, "job.prn");
    // Each dialect needs a serial of its own, because the files of earlier rounds remain and a
    // serial with files is refused.
    const std::uint32_t serial = 4000 + static_cast<std::uint32_t>(dialect);
    auto sender = Send(file, "--serial " + std::to_string(serial) + " --name \"a poster\"");

    const Event e = Next();
    ASSERT_TRUE(e.ready);
    EXPECT_EQ(e.serial, serial);
    EXPECT_EQ(e.path, Temp() + "NetJob_" + std::to_string(serial) + ".prn");
    const auto [status, out] = sender.get();
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("done " + std::to_string(serial)), std::string::npos) << out;

    std::string joined;
    for (std::uint32_t k = 0; k < job.Sections(); ++k) {
      const std::string s = Slurp(SectionPath(serial, static_cast<int>(k)));
      // Section 0 is larger by the dialect's header. Without it, 256 lines of 48 bytes are 12288
      // bytes, and the last 88 lines are 4224.
      EXPECT_EQ(s.size(), prn::CompleteSectionSize(k, 600, kLinesPerSection, prn::HeaderSize(dialect),
                                                   job.check.rowBytes));
      joined += s;
    }
    EXPECT_EQ(joined, Slurp(file)) << "the sections hold the file's bytes, header first";
    // Files pile up over the rounds: 3 after the first dialect, 12 after the fourth.
    EXPECT_EQ(Files(Temp()).size(), static_cast<std::size_t>(job.Sections()) * dialect) << "and nothing else";
    EXPECT_EQ(Next(50).error, 0);
  }
}

// One bad message (or a link that ends) after a job was announced, or instead of its announcement.
struct BadCase {
  const char* what;
  std::function<void(const TestJob&, std::uint32_t serial, RawSender&)> send;
  int error;
  bool announced;         // the job was announced first, so IsDataRecived reports the error
  std::uint32_t written;  // sections that stay
};

TEST_F(LanthornTest, EveryBadMessageEndsItsJobWithItsErrorAndWritesNothingMore) {
  const TestJob job(600);
  // The usual start of a case: a job accepted and its first section taken. The error that follows
  // must leave exactly that one file, hence written is 1 in most cases.
  auto started = [&](std::uint32_t serial) { return Cat({job.Job(serial), job.Section(0)}); };
  _VUNT_Prn_Image_Info huge = testsupport::MakePrnHeader(40, 600, 4);
  // Two such factors still fit in 64 bits, but the third takes the product to about 2^96. A size
  // computed without an overflow check would wrap to something that looks plausible.
  huge.dwHeight = 0xFFFFFFFF;
  huge.dwColorNum = 0xFFFFFFFF;
  huge.dwBytesPerLine = 0xFFFFFFFF;
  Bytes hugeHeader(64);
  prn::EncodeHeader(1, huge, hugeHeader.data());

  const std::vector<BadCase> cases = {
      {"unknown type",
       [&](auto&, auto s, auto& r) {
         r.Send(Cat({started(s), EncodeWord(static_cast<MessageType>(9), 0)}));
       },
       kErrMalformed, true, 1},
      {"reserved bytes set",
       [&](auto&, auto s, auto& r) {
         Bytes f = job.Section(1);
         f[2] = 1;
         r.Send(Cat({started(s), f}));
       },
       kErrMalformed, true, 1},
      {"oversize length",
       [&](auto&, auto s, auto& r) {
         // Only the eight header bytes are sent and no data follows, so the receiver has to refuse
         // on the length alone instead of waiting for 4 GB.
         r.Send(Cat({started(s), Bytes{kSection, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}}));
       },
       kErrMalformed, true, 1},
      {"section out of order",
       [&](auto&, auto s, auto& r) {
         // Index 2 comes while 1 is due.
         r.Send(Cat({started(s), TestJob::Frame(2, job.SectionData(1))}));
       },
       kErrMalformed, true, 1},
      {"mis-sized section",
       [&](auto&, auto s, auto& r) {
         // The index is the one due, but the data is the short last section: 4224 bytes where
         // 12288 belong.
         r.Send(Cat({started(s), TestJob::Frame(1, job.SectionData(2))}));
       },
       kErrMalformed, true, 1},
      {"section past the image",
       [&](auto&, auto s, auto& r) {
         // Sections 0 to 2 are good and complete the image, so three files stay; index 3 has no
         // place in it.
         r.Send(Cat({started(s), job.Section(1), job.Section(2), TestJob::Frame(3, job.SectionData(2))}));
       },
       kErrMalformed, true, 3},
      {"end before the last section",
       [&](auto&, auto s, auto& r) {
         r.Send(Cat({started(s), EncodeFrame(kEnd, {})}));
       },
       kErrMalformed, true, 1},
      {"a second job on the link while one runs",
       [&](auto&, auto s, auto& r) {
         r.Send(Cat({started(s), job.Job(s + 1)}));
       },
       kErrMalformed, true, 1},
      {"header overflowing 64 bits",
       [&](auto&, auto s, auto& r) { r.Send(EncodeJob(s, "huge", hugeHeader)); }, kErrMalformed, false, 0},
      {"header of no known size",
       [&](auto&, auto s, auto& r) {
         // Four bytes short, the header matches none of the dialects' sizes.
         Bytes cut(job.headerBytes.begin(), job.headerBytes.end() - 4);
         r.Send(EncodeJob(s, "cut", cut));
       },
       kErrMalformed, false, 0},
      {"a name with ../", [&](auto&, auto s, auto& r) { r.Send(job.Job(s, "../../etc/passwd")); },
       kErrMalformed, false, 0},
      {"a name with a line break", [&](auto&, auto s, auto& r) { r.Send(job.Job(s, "a\nLanthorn: forged")); },
       kErrMalformed, false, 0},
      {"files of the serial are there",
       [&](auto&, auto s, auto& r) {
         // The planted file is the one that written counts here; nothing of the new job may be
         // added to it.
         std::ofstream(SectionPath(s, 0)) << "another job's";
         r.Send(job.Job(s));
       },
       kErrJobExists, false, 1},
      {"a section that cannot be written",
       [&](auto&, auto s, auto& r) {
         r.Send(started(s));
         const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         // Section 0 on disk shows the job was accepted and is running. A directory made earlier
         // could be taken for a file of that serial and change the error.
         while (!fs::exists(SectionPath(s, 0)) && std::chrono::steady_clock::now() < until) {
           std::this_thread::sleep_for(std::chrono::milliseconds(2));
         }
         // The directory itself satisfies fs::exists, which is why written is 2 although only
         // section 0 was received.
         fs::create_directory(SectionPath(s, 1));  // no file can take its place
         r.Send(job.Section(1));
       },
       kErrWrite, true, 2},
      {"the sender goes mid-job",
       [&](auto&, auto s, auto& r) {
         // Bytes sent before an orderly close are still delivered, so section 0 lands first and
         // the lost link is noticed after it.
         r.Send(started(s));
         r.Close();
       },
       kErrLinkLost, true, 1},
      {"the sender falls silent",
       [&](auto&, auto s, auto& r) {
         r.Send(started(s));
         // Silence counts from the last bytes that came.
         const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         // If the clock moved before these bytes were read, their arrival would start the silence
         // anew and the job would not time out.
         while (!fs::exists(SectionPath(s, 0)) && std::chrono::steady_clock::now() < until) {
           std::this_thread::sleep_for(std::chrono::milliseconds(2));
         }
         // Eleven minutes, 660000 ms, pass on the platform clock without sleeping. The link stays
         // open, so only the silence can end the job.
         platform::clock::Advance(11 * 60 * 1000);
       },
       kErrLinkLost, true, 1},
  };

  const auto outside = [&] {
    // Taken before the first case and compared after each one, so a file that escapes temp/ is
    // pinned to the case that wrote it.
    auto all = Files(folder_.Path());
    std::erase_if(all, [](const std::string& f) { return f.starts_with("temp/"); });
    return all;
  };
  const auto before = outside();
  std::uint32_t serial = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh serial for each case, from 101 on, keeps the files left by one case out of the next
    // one's checks.
    ++serial;
    RawSender sender(port_);
    ASSERT_TRUE(sender.Connected());
    c.send(job, serial, sender);
    bool eof = false;
    // With a lost link there is no one to read a reply: one sender has closed its socket, the
    // other is meant to have gone silent.
    const auto replies = c.error == kErrLinkLost ? std::vector<Reply>{} : sender.ReadToEnd(&eof);
    if (c.error != kErrLinkLost) {
      EXPECT_TRUE(eof) << "the receiver closes the link";
      ASSERT_EQ(replies.size(), 1u);
      EXPECT_EQ(replies[0].type, kError);
      EXPECT_EQ(replies[0].value, static_cast<std::uint32_t>(c.error)) << "the sender learns why";
    }
    // For a job never announced a single look is enough, since the sender has already read the
    // error and seen the link close.
    Event e = Next(c.announced ? 5000 : 0);
    if (c.announced) {
      // The announcement may be reported before the error or be missing when the error came first;
      // both orders are accepted, but the error has to follow.
      if (e.ready) {
        EXPECT_EQ(e.serial, serial);
        e = Next();
      }
      EXPECT_EQ(e.error, c.error);
    } else {
      EXPECT_FALSE(e.ready) << "a job that was never accepted is not announced";
      EXPECT_EQ(e.error, 0);
    }
    // The image has sections 0 to 2; looking at 3 as well catches a file written past its end.
    for (std::uint32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(fs::exists(SectionPath(serial, static_cast<int>(k))), k < c.written) << "section " << k;
    }
    EXPECT_EQ(outside(), before) << "nothing is written outside temp/";
  }
  EXPECT_EQ(Next(50).error, 0) << "each error once";

  // The receiver takes the next sender as if nothing had happened.
  const fs::path file = PrintFile(job, "after.prn");
  EXPECT_EQ(Send(file, "--serial 999").get().first, 0);
  EXPECT_TRUE(Next().ready);
}

TEST_F(LanthornTest, ASecondSenderIsRefusedWhileTheFirstJobGoesOn) {
  const TestJob job(600);
  RawSender first(port_);
  first.Send(Cat({job.Job(7), job.Section(0)}));
  // Waiting for the announcement settles who is first. Without it either connection might be taken
  // and the other refused.
  ASSERT_TRUE(Next().ready);

  RawSender second(port_);
  second.Send(Cat({job.Job(8), job.Section(0)}));
  bool eof = false;
  const auto refused = second.ReadToEnd(&eof);
  EXPECT_TRUE(eof);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].type, kError);
  EXPECT_EQ(refused[0].value, static_cast<std::uint32_t>(kErrBusy));

  first.Send(Cat({job.Section(1), job.Section(2), EncodeFrame(kEnd, {})}));
  // One reply is enough here: the receiver need not close the link after a finished job, so
  // waiting for its end could use up the whole time.
  const auto done = first.ReadToEnd(&eof, 1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].type, kDone);
  EXPECT_EQ(done[0].value, 7u);
  EXPECT_EQ(Next(50).error, 0) << "the refusal is the second sender's business only";
  EXPECT_EQ(Files(Temp()),
            (std::set<std::string>{"NetJob_7.prn~section000.emp", "NetJob_7.prn~section001.emp",
                                   "NetJob_7.prn~section002.emp"}));
}

TEST_F(LanthornTest, AStopReachesTheSenderOfARunningOrALandedJob) {
  // Four sections take 1024 lines and the fifth the remaining 76, so the last index is 4.
  const TestJob job(1100);  // five sections
  const fs::path file = PrintFile(job, "long.prn");
  // The pauses leave time for the stop to arrive before section 4 is sent.
  auto running = Send(file, "--serial 31 --pause-ms 300");
  const Event e = Next();
  ASSERT_TRUE(e.ready);
  // The calls that must do nothing come first, a foreign path and then a flag of 0, because the
  // last one really ends the job.
  EXPECT_EQ(receiver_.SetSotpRip(1, Temp() + "NetJob_99.prn"), 0) << "not this sender's job";
  EXPECT_EQ(receiver_.SetSotpRip(0, e.path), 0);
  EXPECT_EQ(receiver_.SetSotpRip(1, e.path), 1);
  const auto [status, out] = running.get();
  // Status 3 is how the sender reports that it was stopped; a job sent to its end gives 0.
  EXPECT_EQ(status, 3) << out;
  EXPECT_NE(out.find("stop 31"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(SectionPath(31, 4))) << "the sender stopped before the end";
  EXPECT_EQ(Next(100).error, 0) << "a stop the main program asked for is no error";

  // Landed is what the sender was told: with its last section written the end may still be on the way.
  const auto printed = std::make_shared<Printed>();
  // The sender stays up to 20 seconds after its job is done, listening for a stop. Its future
  // yields output only at exit, so printed is what shows "done 32" while it still runs.
  auto landed = Send(file, "--serial 32 --wait-stop 20000", printed);
  const Event f = Next();
  ASSERT_TRUE(f.ready);
  ASSERT_TRUE(printed->WaitFor("done 32"));
  EXPECT_TRUE(fs::exists(SectionPath(32, 4)));
  EXPECT_EQ(receiver_.SetSotpRip(1, f.path), 1);
  const auto [status2, out2] = landed.get();
  EXPECT_EQ(status2, 3) << out2;
  EXPECT_NE(out2.find("stop 32"), std::string::npos) << out2;
}

TEST_F(LanthornTest, ItListensOnlyOnALoopbackAddressItsSettingsName) {
  // Each text differs from working settings in one point: an address that is not loopback or not
  // numeric, a port missing or outside 0 to 65535. The last one shows that the address, unlike the
  // port, may be left out.
  struct Case {
    const char* ini;  // nullptr: no file
    int listens;
  };
  const Case cases[] = {
      {nullptr, 0},
      {"[Lanthorn]\nAddress=0.0.0.0\nPort=0\n", 0},
      {"[Lanthorn]\nAddress=192.168.1.10\nPort=0\n", 0},
      {"[Lanthorn]\nAddress=localhost\nPort=0\n", 0},
      {"[Lanthorn]\nAddress=127.0.0.1\n", 0},
      {"[Lanthorn]\nAddress=127.0.0.1\nPort=70000\n", 0},
      {"[Lanthorn]\nAddress=127.0.0.1\nPort=-1\n", 0},
      {"[Lanthorn]\nPort=0\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "no file");
    // SetUp and the previous case each leave a file behind, which would spoil the case without
    // one. Removing a file that is not there is no error.
    fs::remove(folder_ / "config/Lanthorn.ini");
    if (c.ini != nullptr) folder_.Write("config\\Lanthorn.ini", c.ini);
    CNWReceive r;
    EXPECT_EQ(r.Init(Temp().c_str()), c.listens);
    EXPECT_EQ(r.ListeningPort() > 0, c.listens == 1);
  }
  // Started again, the receiver lets go of its old port.
  const int old = receiver_.ListeningPort();
  // The port is now asked for by number while this receiver still holds it, so Init succeeds only
  // if the old socket is closed before the new one is bound.
  folder_.Write("config\\Lanthorn.ini", "[Lanthorn]\nPort=" + std::to_string(old) + "\n");
  EXPECT_EQ(receiver_.Init(Temp().c_str()), 1);
  EXPECT_EQ(receiver_.ListeningPort(), old);
}

}  // namespace
