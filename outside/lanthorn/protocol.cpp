// The message check of the receiver and the frame encoders of its senders.
#include "outside/lanthorn/protocol.h"

#include <algorithm>

namespace lanthorn {
namespace {

// Every refusal by the checks carries the same error number; only the reason tells them apart, and
// it goes to the log, not to the sender.
CheckResult Bad(std::string reason) {
  CheckResult r;
  r.error = kErrMalformed;
  r.reason = std::move(reason);
  return r;
}

// Lowest byte first, whatever the machine's own order: 260 (0x104) goes out as 04 01 00 00.
// ReadU32 is the inverse.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Only the log shows the name, so it must not be able to forge a line or look like a path.
bool PlainName(std::string_view name) {
  // Two dots are refused anywhere, so "a..b" fails as well as ".."; an empty name passes.
  if (name.size() > kMaxNameBytes || name == "." || name.find("..") != std::string_view::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char ch) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters;
    // the cast lets names with UTF-8 letters through.
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7F || c == '/' || c == '\\';
  });
}

// A header the job can be built on: every size non-zero, the whole image within 64 bits and under the
// cap, and one section of lines small enough to hold in memory.
std::string HeaderFault(const _VUNT_Prn_Image_Info& h) {
  if (h.dwHeight == 0 || h.dwWidth == 0 || h.dwColorNum == 0 || h.dwBytesPerLine == 0) {
    return "a header size is 0";
  }
  const auto image = prn::ImageBytes(h);
  if (!image || *image > kMaxImageBytes) return "the image is larger than a job may be";
  // Dividing the cap instead of multiplying the row size keeps the test free of overflow.
  if (prn::BytesPerLineAllColours(h) > kMaxSectionBytes / kLinesPerSection) {
    return "a section would be larger than a section may be";
  }
  return {};
}

// The payload is a 4-byte serial, a 2-byte name length, the name, and then the print-file header
// up to the end. With a 5-byte name the header starts at offset 11. The returned message only
// points into p, so p must outlive it.
CheckResult CheckJob(const JobCheck& job, std::span<const std::uint8_t> p) {
  if (job.active) return Bad("a job while another is running");
  if (p.size() < 6) return Bad("a job message too short");
  CheckResult r;
  Message& m = r.message;
  m.type = kJob;
  m.serial = ReadU32(p.data());
  const std::size_t nameBytes = ReadU16(p.data() + 4);
  if (6 + nameBytes > p.size()) return Bad("a job name longer than its message");
  m.name = std::string_view(reinterpret_cast<const char*>(p.data() + 6), nameBytes);
  if (!PlainName(m.name)) return Bad("a job name that is not plain");
  m.headerBytes = p.subspan(6 + nameBytes);
  // The first four bytes select the dialect, so they must be present before ReadU32 looks at them.
  if (m.headerBytes.size() < 4) return Bad("no print-file header");
  const int dialect = prn::DialectOf(ReadU32(m.headerBytes.data()));
  // The size must match exactly: bytes after the header are refused just as a short header is.
  if (m.headerBytes.size() != prn::HeaderSize(dialect)) return Bad("a header of no known layout");
  const std::string fault = HeaderFault(prn::ConvertHeader(dialect, m.headerBytes.data()));
  if (!fault.empty()) return Bad(fault);
  return r;
}

}  // namespace

std::uint32_t ReadU32(const std::uint8_t* p) {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t ReadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint64_t SectionDataBytes(const JobCheck& job, std::uint32_t k) {
  // Must come before the subtraction below, which would wrap to a huge value for a section
  // starting past the image.
  if (k >= job.sectionCount) return 0;
  const std::uint64_t first = static_cast<std::uint64_t>(k) * kLinesPerSection;
  const std::uint64_t lines = std::min<std::uint64_t>(kLinesPerSection, job.header.dwHeight - first);
  return lines * job.rowBytes;
}

// Runs twice for each accepted frame: Feed calls it on the header alone, to refuse a bad length
// before gathering the payload, and CheckMessage calls it on the whole frame. It therefore reads
// nothing past the header.
CheckResult CheckFrameHeader(const JobCheck& job, std::span<const std::uint8_t> header) {
  if (header.size() < kFrameHeaderSize) return Bad("a frame cut short");
  if (header[1] != 0 || header[2] != 0 || header[3] != 0) return Bad("a frame with reserved bytes set");
  const std::uint32_t length = ReadU32(header.data() + 4);
  switch (header[0]) {
    case kJob:
      if (job.active) return Bad("a job while another is running");
      if (length > kMaxJobPayload) return Bad("a job message longer than one may be");
      return {};
    case kSection: {
      if (!job.active) return Bad("a section without a job");
      if (job.nextSection >= job.sectionCount) return Bad("a section past the image");
      const std::uint64_t expected = SectionDataBytes(job, job.nextSection);
      // The extra 4 is the section number ahead of the lines: 500 lines of 300 bytes need a length
      // of 150004.
      if (length != 4 + expected) {
        return Bad("section " + std::to_string(job.nextSection) + " of " + std::to_string(length) +
                   " bytes, " + std::to_string(4 + expected) + " expected");
      }
      return {};
    }
    case kEnd:
      if (!job.active) return Bad("an end without a job");
      if (length != 0) return Bad("an end with a payload");
      // A job cannot finish early: the end is accepted only when every section has been counted by
      // Apply.
      if (job.nextSection != job.sectionCount) return Bad("an end before the last section");
      return {};
    default:
      return Bad("unknown message type " + std::to_string(header[0]));
  }
}

CheckResult CheckMessage(const JobCheck& job, std::span<const std::uint8_t> frame) {
  CheckResult r = CheckFrameHeader(job, frame);
  if (r.error != 0) return r;
  const std::uint32_t length = ReadU32(frame.data() + 4);
  // Together with the length check for sections, this guarantees that the payload holds the
  // section number read below.
  if (frame.size() != kFrameHeaderSize + length) return Bad("a frame whose length is not its payload's");
  const auto payload = frame.subspan(kFrameHeaderSize);
  switch (frame[0]) {
    case kJob:
      return CheckJob(job, payload);
    case kSection:
      r.message.type = kSection;
      r.message.section = ReadU32(payload.data());
      // Sections must come in order, so a repeated or skipped number ends the job even when its
      // size is right.
      if (r.message.section != job.nextSection) {
        return Bad("section " + std::to_string(r.message.section) + " where " +
                   std::to_string(job.nextSection) + " is due");
      }
      r.message.data = payload.subspan(4);
      return r;
    default:
      r.message.type = kEnd;
      return r;
  }
}

// Moves the job's state on and checks nothing itself, so m must have passed CheckMessage against
// this same job. Act calls it for a section only after the write succeeded or was skipped for a
// stop.
void Apply(JobCheck& job, const Message& m) {
  switch (m.type) {
    case kJob: {
      const int dialect = prn::DialectOf(ReadU32(m.headerBytes.data()));
      // A link can carry several jobs in turn; the full reset keeps the section count reached by
      // the previous one from leaking in.
      job = JobCheck{};
      job.active = true;
      job.serial = m.serial;
      job.header = prn::ConvertHeader(dialect, m.headerBytes.data());
      job.headerSize = prn::HeaderSize(dialect);
      job.rowBytes = prn::BytesPerLineAllColours(job.header);
      job.sectionCount = prn::SectionCount(job.header.dwHeight, kLinesPerSection);
      break;
    }
    case kSection:
      ++job.nextSection;
      break;
    case kEnd:
      job.active = false;
      break;
    default:
      break;
  }
}

std::string JobFileName(std::uint32_t serial) { return "NetJob_" + std::to_string(serial) + ".prn"; }

std::vector<std::uint8_t> EncodeFrame(MessageType type, std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> out{type, 0, 0, 0};
  PutU32(out, static_cast<std::uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<std::uint8_t> EncodeJob(std::uint32_t serial, std::string_view name,
                                    std::span<const std::uint8_t> headerBytes) {
  std::vector<std::uint8_t> p;
  PutU32(p, serial);
  // The length field has two bytes, so a longer name is cut at 65535. The same n bounds the copy
  // below, which keeps the header where CheckJob looks for it.
  const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), 0xFFFF));
  p.push_back(static_cast<std::uint8_t>(n));
  p.push_back(static_cast<std::uint8_t>(n >> 8));
  p.insert(p.end(), name.begin(), name.begin() + n);
  p.insert(p.end(), headerBytes.begin(), headerBytes.end());
  return EncodeFrame(kJob, p);
}

// Gives only the first 12 bytes of a section frame; the caller sends the lines after them. The
// length already counts those lines, so dataBytes must be exactly what follows: 150000 gives
// 150004.
std::vector<std::uint8_t> EncodeSectionHeader(std::uint32_t section, std::uint64_t dataBytes) {
  std::vector<std::uint8_t> out{kSection, 0, 0, 0};
  // A size too big for the field is held at its maximum, since wrapping could turn it into a
  // small, believable length.
  PutU32(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(4 + dataBytes, 0xFFFFFFFFu)));
  PutU32(out, section);
  return out;
}

std::vector<std::uint8_t> EncodeWord(MessageType type, std::uint32_t value) {
  std::vector<std::uint8_t> p;
  PutU32(p, value);
  return EncodeFrame(type, p);
}

std::optional<Reply> DecodeReply(std::span<const std::uint8_t> frame) {
  // A reply is always a header and one 32-bit word, as EncodeWord builds it, so any other size is
  // refused before the fields are read.
  if (frame.size() != kFrameHeaderSize + 4 || frame[1] != 0 || frame[2] != 0 || frame[3] != 0)
    return std::nullopt;
  if (ReadU32(frame.data() + 4) != 4) return std::nullopt;
  const auto type = static_cast<MessageType>(frame[0]);
  if (type != kStop && type != kError && type != kDone) return std::nullopt;
  return Reply{type, ReadU32(frame.data() + kFrameHeaderSize)};
}

}  // namespace lanthorn
