// mailslot_job: any bytes as the message a job sender wrote into the main program's mailslot, through
// the frame's parse and checks. A path the intake acts on is absolute, UTF-8, without control
// characters and within its field; a complete file is one the file check was asked about and passed;
// every refusal says why; a message cut to 296 bytes decides the same.
#include <string>

#include "common/text_codec.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "mainapp/frame/mailslot_job_message.h"

PC_FUZZ_TARGET(mailslot_job) {
  pcfuzz::Input in(data, size);
  const bool fileThere = (in.Byte() & 1) != 0;
  const std::string_view bytes = in.Rest();

  std::string asked;
  int checks = 0;
  const auto isRegularFile = [&](const std::string& path) {
    asked = path;
    ++checks;
    return fileThere;
  };
  const MailslotJobMessage message = MailslotJobMessage::FromBytes(bytes.data(), bytes.size());
  const MailslotJobDecision d = DecideMailslotJob(message, isRegularFile);

  const auto type = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
  switch (d.action) {
    case MailslotJobAction::kAddFileTask:
      FUZZ_CHECK(fileThere && checks == 1 && asked == d.strPath);
      [[fallthrough]];
    case MailslotJobAction::kStartFileJob:
      FUZZ_CHECK(type == 0);
      FUZZ_CHECK(!d.strPath.empty() && d.strPath.front() == '/');
      FUZZ_CHECK(textcodec::IsValidUtf8(d.strPath));
      for (const char c : d.strPath) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
      break;
    case MailslotJobAction::kRefused:
      FUZZ_CHECK(type == 0 && !d.strReason.empty() && d.strPath.empty());
      break;
    case MailslotJobAction::kSerialOnly:
      FUZZ_CHECK(type == 0 && checks == 0);
      break;
    case MailslotJobAction::kCancelReceived:
      FUZZ_CHECK(type == 1);
      break;
    case MailslotJobAction::kAbortNetworkJob:
      FUZZ_CHECK(type == 2);
      break;
    case MailslotJobAction::kNone:
      FUZZ_CHECK(type > 2 && checks == 0);
      break;
  }
  if (d.action != MailslotJobAction::kAddFileTask && d.action != MailslotJobAction::kRefused)
    FUZZ_CHECK(checks == 0);

  // What lies past the record is never read.
  if (bytes.size() > sizeof(MailslotJobMessage)) {
    const MailslotJobMessage cut = MailslotJobMessage::FromBytes(bytes.data(), sizeof(MailslotJobMessage));
    const MailslotJobDecision again = DecideMailslotJob(cut, [&](const std::string&) { return fileThere; });
    FUZZ_CHECK(again.action == d.action && again.strPath == d.strPath);
  }
  return 0;
}
