// A sender's link: frames in, checked, acted on.
#include "outside/lanthorn/link_session.h"

#include <algorithm>
#include <iostream>
#include <string_view>
#include <system_error>

#include "common/atomic_file.h"

namespace lanthorn {
namespace {

// A buffer that once held a large section is not kept at that size between frames.
constexpr std::size_t kKeptCapacity = 16u << 20;

// Files of that job already in the folder: another job's sections, or a recovered task's.
bool JobFilesExist(const std::filesystem::path& folder, const std::string& fileName) {
  // The name includes its extension, so one serial cannot match another that begins with the same
  // digits: "NetJob_1.prn~section" is no prefix of a file of "NetJob_12.prn".
  const std::string prefix = fileName + "~section";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

LinkSession::LinkSession(std::filesystem::path folder) : folder_(std::move(folder)) {}

// Bytes may arrive split anywhere. Each pass gathers towards one goal, first the frame header and
// then the rest of the frame, and frameSize_ == 0 marks the first stage. Once ended_ is set,
// whatever is left in bytes is dropped.
void LinkSession::Feed(std::span<const std::uint8_t> bytes, SessionOutput& out) {
  while (!bytes.empty() && !ended_) {
    // Never asks for more than the current goal lacks, so bytes of a following frame stay in the
    // span for the next pass.
    const std::size_t want = frameSize_ == 0 ? kFrameHeaderSize - frame_.size()
                                             : static_cast<std::size_t>(frameSize_ - frame_.size());
    const std::size_t take = std::min(want, bytes.size());
    frame_.insert(frame_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    bytes = bytes.subspan(take);
    if (frameSize_ == 0 && frame_.size() == kFrameHeaderSize) {
      // The header alone decides whether the payload is worth reading.
      const CheckResult r = CheckFrameHeader(job_, frame_);
      if (r.error != 0) return Fail(r.error, r.reason, out);
      frameSize_ = kFrameHeaderSize + ReadU32(frame_.data() + 4);
    }
    // Not an else of the header step: an end message has no payload, so its frame is complete as
    // soon as frameSize_ is set.
    if (frameSize_ != 0 && frame_.size() == frameSize_) TakeFrame(out);
  }
}

void LinkSession::TakeFrame(SessionOutput& out) {
  // The name, header and data in r.message are views into frame_, so Act must finish with them
  // before the buffer is cleared.
  const CheckResult r = CheckMessage(job_, frame_);
  if (r.error != 0) return Fail(r.error, r.reason, out);
  Act(r.message, out);
  frame_.clear();
  if (frame_.capacity() > kKeptCapacity) frame_.shrink_to_fit();
  frameSize_ = 0;
}

void LinkSession::Act(const Message& m, SessionOutput& out) {
  switch (m.type) {
    case kJob: {
      const std::string fileName = JobFileName(m.serial);
      // Tested before Apply, so a refused job leaves job_ inactive and is never announced as an
      // event.
      if (JobFilesExist(folder_, fileName)) {
        out.reply = EncodeWord(kError, kErrJobExists);
        out.close = true;
        ended_ = true;
        std::cerr << "Lanthorn: job " << m.serial << " refused: its files are in the folder already\n";
        return;
      }
      Apply(job_, m);
      // Copied because the view dies with this frame, while the header is needed when section 0
      // arrives in a later one.
      headerBytes_.assign(m.headerBytes.begin(), m.headerBytes.end());
      jobSerial_ = m.serial;
      jobPath_ = (folder_ / fileName).string();
      stopped_ = false;
      out.events.push_back({true, m.serial, jobPath_, 0});
      std::cerr << "Lanthorn: job " << m.serial << " \"" << m.name << "\": " << job_.sectionCount
                << " sections\n";
      return;
    }
    case kSection:
      // Sections of a stopped job skip the write but still pass through Apply, so nextSection
      // keeps step with what the sender goes on sending.
      if (!stopped_ && !WriteSectionFile(prn::SectionFileName(jobPath_, static_cast<int>(m.section)),
                                         m.section == 0 ? std::span<const std::uint8_t>(headerBytes_)
                                                        : std::span<const std::uint8_t>(),
                                         m.data)) {
        return Fail(kErrWrite, "section " + std::to_string(m.section) + " could not be written", out);
      }
      Apply(job_, m);
      return;
    // Only kEnd gets here. jobPath_ and jobSerial_ are kept, which lets Stop still match the
    // completed job.
    default:
      Apply(job_, m);
      if (!stopped_) {
        const auto done = EncodeWord(kDone, jobSerial_);
        out.reply.insert(out.reply.end(), done.begin(), done.end());
      }
      return;
  }
}

bool WriteSectionFile(const std::string& path, std::span<const std::uint8_t> header,
                      std::span<const std::uint8_t> data) {
  const auto* lines = reinterpret_cast<const char*>(data.data());
  if (header.empty()) return atomicfile::WriteFile(path, std::string_view(lines, data.size()));
  // WriteFile takes a single block, so the header and lines are joined first; sections without a
  // header avoid this copy.
  std::string bytes(header.begin(), header.end());
  bytes.append(lines, data.size());
  return atomicfile::WriteFile(path, bytes);
}

void LinkSession::Fail(int error, const std::string& reason, SessionOutput& out) {
  // Read before job_.active is cleared below. A job the receiver stopped itself gives no error
  // event, though the sender still gets the error frame.
  const bool announced = job_.active && !stopped_;
  if (announced) out.events.push_back({false, jobSerial_, {}, error});
  const auto frame = EncodeWord(kError, static_cast<std::uint32_t>(error));
  out.reply.insert(out.reply.end(), frame.begin(), frame.end());
  out.close = true;
  ended_ = true;
  job_.active = false;
  if (announced) {
    std::cerr << "Lanthorn: job " << jobSerial_ << " ended with error " << error << ": " << reason << '\n';
  } else {
    std::cerr << "Lanthorn: a sender was cut off with error " << error << ": " << reason << '\n';
  }
}

void LinkSession::LinkEnded(SessionOutput& out) {
  // After Fail or a refusal the outcome is already settled, so a later disconnect must not report
  // the same job twice.
  if (ended_) return;
  ended_ = true;
  if (job_.active && !stopped_) {
    out.events.push_back({false, jobSerial_, {}, kErrLinkLost});
    std::cerr << "Lanthorn: job " << jobSerial_ << " ended with error " << kErrLinkLost
              << ": the sender went before its end\n";
  }
  job_.active = false;
}

bool LinkSession::Stop(const std::string& path, SessionOutput& out) {
  if (ended_ || jobPath_.empty() || path != jobPath_) return false;
  const auto frame = EncodeWord(kStop, jobSerial_);
  out.reply.insert(out.reply.end(), frame.begin(), frame.end());
  // A completed job still has the stop frame sent, but has no sections left to hold back.
  if (job_.active) stopped_ = true;
  return true;
}

}  // namespace lanthorn
