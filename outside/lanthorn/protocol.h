// The receiver's link protocol and the check every message of a sender passes before anything is
// written: framed messages over one TCP link, all integers little-endian.
//
//   frame   = type (1 byte), three zero bytes, payload length (u32), payload
//   sender:   kJob     serial (u32), name length (u16), name, print-file header (any dialect, whole)
//             kSection section number (u32), the section's lines (all colours), exactly as many as it holds
//             kEnd     (empty) after the last section
//   receiver: kStop    serial (u32): stop sending that job
//             kError   error number (u32), then the link closes
//             kDone    serial (u32): the job is complete
//
// A job is cut into sections of kLinesPerSection lines, numbered from 0, the last one shorter; section 0
// is written behind the header, as the task list expects section files. The name is the sender's label
// for the log only: files are named from the serial.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/prn_header.h"

namespace lanthorn {

enum MessageType : std::uint8_t { kJob = 1, kSection = 2, kEnd = 3, kStop = 4, kError = 5, kDone = 6 };

// Error numbers, as IsDataRecived returns them and kError tells the sender.
enum ErrorNumber : int {
  kErrLinkLost = 1,   // the link closed, failed or fell silent before the job's end
  kErrMalformed = 2,  // a message failed its check
  kErrWrite = 3,      // a section file could not be written
  kErrBusy = 4,       // another sender is connected (told to the refused sender only)
  kErrJobExists = 5,  // files of that serial are in the folder already (told to the sender only)
};

inline constexpr std::size_t kFrameHeaderSize = 8;
inline constexpr std::uint32_t kLinesPerSection = 256;  // the task list's lines per block of received jobs
inline constexpr std::size_t kMaxNameBytes = 255;
inline constexpr std::uint64_t kMaxSectionBytes = 256ull << 20;  // one section's lines of all colours
inline constexpr std::uint64_t kMaxImageBytes = 1ull << 40;      // a whole job
inline constexpr std::uint32_t kMaxJobPayload = 4 + 2 + kMaxNameBytes + prn::kLargestHeader;

// What the check knows of the link's job.
struct JobCheck {
  bool active = false;  // a job was accepted and has not ended
  std::uint32_t serial = 0;
  _VUNT_Prn_Image_Info header{};
  std::uint32_t headerSize = 0;
  std::uint64_t rowBytes = 0;  // colours × bytes per line
  std::uint32_t sectionCount = 0;
  std::uint32_t nextSection = 0;
};

// An accepted message; the views point into the checked frame.
struct Message {
  MessageType type = kEnd;
  std::uint32_t serial = 0;                   // kJob
  std::string_view name;                      // kJob
  std::span<const std::uint8_t> headerBytes;  // kJob: the header as sent, in its dialect
  std::uint32_t section = 0;                  // kSection
  std::span<const std::uint8_t> data;         // kSection
};

struct CheckResult {
  int error = 0;       // 0: accepted (message is set); else kErrMalformed
  std::string reason;  // why not, for the log (never the sender's text)
  Message message;
};

// The payload length a frame header announces, and whether the header alone passes: known type for a
// sender, zero reserved bytes, a length the job allows (so an oversize payload is refused unread).
CheckResult CheckFrameHeader(const JobCheck& job, std::span<const std::uint8_t> header);

// The whole check of one frame (header and payload) against the job: the one function over bytes.
CheckResult CheckMessage(const JobCheck& job, std::span<const std::uint8_t> frame);

// Moves the job on past an accepted message.
void Apply(JobCheck& job, const Message& message);

// Lines and data bytes of section k of the job (0 past the end).
std::uint64_t SectionDataBytes(const JobCheck& job, std::uint32_t k);

// The plain file name of a job: "NetJob_<serial>.prn".
std::string JobFileName(std::uint32_t serial);

// Frames, for senders and replies.
std::vector<std::uint8_t> EncodeFrame(MessageType type, std::span<const std::uint8_t> payload);
std::vector<std::uint8_t> EncodeJob(std::uint32_t serial, std::string_view name,
                                    std::span<const std::uint8_t> headerBytes);
std::vector<std::uint8_t> EncodeSectionHeader(std::uint32_t section, std::uint64_t dataBytes);
std::vector<std::uint8_t> EncodeWord(MessageType type, std::uint32_t value);  // kStop, kError, kDone

// A reply frame (kStop, kError, kDone) read back by a sender: nullopt when it is not one.
struct Reply {
  MessageType type;
  std::uint32_t value;
};
std::optional<Reply> DecodeReply(std::span<const std::uint8_t> frame);

std::uint32_t ReadU32(const std::uint8_t* p);
std::uint16_t ReadU16(const std::uint8_t* p);

}  // namespace lanthorn
