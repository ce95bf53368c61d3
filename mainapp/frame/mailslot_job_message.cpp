// The mailslot job message and its checks (see mailslot_job_message.h).
#include "mainapp/frame/mailslot_job_message.h"

#include <algorithm>
#include <cstring>

#include "common/text_codec.h"

// Turns one raw job record into a decision, without carrying it out. FromBytes lays the bytes over
// a cleared record, and DecideMailslotJob tests byType, then byJobKind, and only then the path, so
// a cancel or abort is not refused for its path.
MailslotJobMessage::MailslotJobMessage() { std::memset(this, 0, sizeof *this); }

MailslotJobMessage MailslotJobMessage::FromBytes(const void* data, std::size_t size) {
  MailslotJobMessage message;
  if (data != nullptr) std::memcpy(&message, data, std::min(size, sizeof message));
  return message;
}

namespace {

MailslotJobDecision Refuse(std::string why) { return {MailslotJobAction::kRefused, {}, std::move(why)}; }

}  // namespace

MailslotJobDecision DecideMailslotJob(const MailslotJobMessage& message,
                                      const std::function<bool(const std::string&)>& isRegularFile) {
  switch (message.byType) {
    case 1:
      return {MailslotJobAction::kCancelReceived, {}, {}};
    case 2:
      return {MailslotJobAction::kAbortNetworkJob, {}, {}};
    case 0:
      break;
    default:
      return {};
  }
  const std::uint8_t kind = message.byJobKind;
  if (kind != 0 && kind != 1 && kind != 3) return {MailslotJobAction::kSerialOnly, {}, {}};

  const char* field = message.szFilePath;
  // The search stops at the field's 260 bytes, so the longest usable path has 259.
  const void* end = std::memchr(field, 0, sizeof message.szFilePath);
  if (end == nullptr) return Refuse("path not terminated within its 260 bytes");
  const std::string_view raw(field, static_cast<const char*>(end) - field);
  if (raw.empty()) return Refuse("empty path");
  for (const char c : raw) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters,
    // refusing every Chinese path.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return Refuse("control character in the path");
  }
  std::string path = textcodec::IsValidUtf8(raw) ? std::string(raw) : textcodec::Gb18030ToUtf8(raw);
  if (path.empty() || path.front() != '/') return Refuse("relative path");
  if (kind == 0) {
    // A missing callback also refuses. Kinds 1 and 3 skip this test and pass their path on
    // unchecked for existence.
    if (!isRegularFile || !isRegularFile(path)) return Refuse("not a regular file");
    return {MailslotJobAction::kAddFileTask, std::move(path), {}};
  }
  return {MailslotJobAction::kStartFileJob, std::move(path), {}};
}
