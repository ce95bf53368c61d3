// lanthorn_message: any bytes on a sender's link, fed to the receiver's link session in chunks of any
// size, and any bytes as one frame to the message check. The promises: only plain section files of an
// announced job land in the folder, every error belongs to the job announced before it, and after the
// first failure nothing more happens; the replies are well-formed frames.
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "outside/lanthorn/link_session.h"
#include "outside/lanthorn/protocol.h"

namespace fs = std::filesystem;

namespace {

// "NetJob_<digits>.prn~section<three or more digits>.emp"
bool PlainSectionName(const std::string& name) {
  const std::string head = "NetJob_";
  const std::string middle = ".prn~section";
  const std::string tail = ".emp";
  if (!name.starts_with(head) || !name.ends_with(tail)) return false;
  const std::size_t m = name.find(middle);
  if (m == std::string::npos || m == head.size()) return false;
  const auto digits = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if (name[i] < '0' || name[i] > '9') return false;
    return to > from;
  };
  const std::size_t number = m + middle.size();
  return digits(head.size(), m) && name.size() - tail.size() - number >= 3 &&
         digits(number, name.size() - tail.size());
}

}  // namespace

PC_FUZZ_TARGET(lanthorn_message) {
  pcfuzz::Input in(data, size);
  const std::size_t chunk = in.Byte() % 64 + 1;
  const std::string_view stream = in.Rest();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream.data());

  // The pure check, on the whole input as one frame, against a running job.
  lanthorn::JobCheck job;
  job.active = true;
  job.header.dwHeight = 300;
  job.header.dwColorNum = 4;
  job.header.dwBytesPerLine = 12;
  job.rowBytes = 48;
  job.sectionCount = 2;
  const auto checked = lanthorn::CheckMessage(job, std::span(bytes, stream.size()));
  FUZZ_CHECK(checked.error == 0 || checked.error == lanthorn::kErrMalformed);
  if (checked.error == 0 && checked.message.type == lanthorn::kSection) {
    FUZZ_CHECK(checked.message.section == 0 && checked.message.data.size() == 256 * 48);
  }

  const fs::path folder = pcfuzz::ProgramFolder() / "temp";
  fs::remove_all(folder);
  fs::create_directories(folder);
  lanthorn::LinkSession session(folder);
  lanthorn::SessionOutput out;
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    const std::size_t n = std::min(chunk, stream.size() - at);
    const std::size_t before = out.events.size() + out.reply.size();
    const bool ended = session.Ended();
    session.Feed(std::span(bytes + at, n), out);
    if (ended) FUZZ_CHECK(out.events.size() + out.reply.size() == before);
  }
  session.LinkEnded(out);

  std::uint32_t announced = 0;
  bool any = false;
  bool failed = false;
  for (const auto& e : out.events) {
    FUZZ_CHECK(!failed);
    if (e.newJob) {
      FUZZ_CHECK(e.path == (folder / lanthorn::JobFileName(e.serial)).string());
      announced = e.serial;
      any = true;
    } else {
      FUZZ_CHECK(any && e.serial == announced && e.error >= lanthorn::kErrLinkLost &&
                 e.error <= lanthorn::kErrWrite);
      failed = true;
    }
  }
  FUZZ_CHECK(out.reply.size() % (lanthorn::kFrameHeaderSize + 4) == 0);
  for (std::size_t i = 0; i < out.reply.size(); i += lanthorn::kFrameHeaderSize + 4) {
    FUZZ_CHECK(lanthorn::DecodeReply(std::span(out.reply.data() + i, lanthorn::kFrameHeaderSize + 4)));
  }
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    FUZZ_CHECK(entry.is_regular_file() && entry.path().parent_path() == folder);
    FUZZ_CHECK(PlainSectionName(entry.path().filename().string()));
    FUZZ_CHECK(any);
  }
  return 0;
}
