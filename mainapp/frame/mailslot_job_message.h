// The mailslot job message: the 296-byte record a job sender writes into the main program's mailslot
// "Lumvex_Mailslot", and what the job intake makes of one. Kept apart from the frame so that the parse
// and the checks of this outside input are one small unit (and a fuzz target).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

inline constexpr const char* kLumvexMailslotName = "Lumvex_Mailslot";

struct MailslotJobMessage {
  std::uint8_t byType;           // 0 add a job, 1 cancel the job being received, 2 abort the waiting intake
  char szFilePath[260];          // zero-terminated, for type 0
  std::uint8_t byJobKind;        // 0 complete file, 1 or 3 section files
  std::uint8_t byReserved1[2];   // alignment of the next field, not read
  std::uint8_t byReserved2[32];  // cleared before every read, not used

  // Cleared as before every read: type 0, empty path, kind 0, reserved bytes 0.
  MailslotJobMessage();
  // A message as read: its first bytes over a cleared record (a longer one is cut, a shorter one keeps
  // the cleared rest).
  static MailslotJobMessage FromBytes(const void* data, std::size_t size);
};
static_assert(sizeof(MailslotJobMessage) == 296);
static_assert(offsetof(MailslotJobMessage, byType) == 0);
static_assert(offsetof(MailslotJobMessage, szFilePath) == 1);
static_assert(offsetof(MailslotJobMessage, byJobKind) == 261);
static_assert(offsetof(MailslotJobMessage, byReserved1) == 262);
static_assert(offsetof(MailslotJobMessage, byReserved2) == 264);

enum class MailslotJobAction {
  kNone,             // a type nobody acts on
  kAddFileTask,      // type 0, kind 0: make the task at once
  kStartFileJob,     // type 0, kind 1 or 3: wait for the section files
  kSerialOnly,       // type 0, another kind: only the intake serial changes
  kCancelReceived,   // type 1
  kAbortNetworkJob,  // type 2
  kRefused,          // type 0 whose path cannot be used; reason says why
};

struct MailslotJobDecision {
  MailslotJobAction action = MailslotJobAction::kNone;
  std::string strPath;    // UTF-8, for the file and section actions
  std::string strReason;  // for kRefused
};

// What the intake does with a message. A path must end within its field, be absolute and hold no
// control characters; a complete file (kind 0) must be a regular file (isRegularFile). A path that is
// not UTF-8 is read in the legacy code page.
MailslotJobDecision DecideMailslotJob(const MailslotJobMessage& message,
                                      const std::function<bool(const std::string&)>& isRegularFile);
