// Job intake, timer 2048: one mailslot message per tick, else the network receiver's state (see
// main_frame.h and mailslot_job_message.h).
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "common/log_client.h"
#include "mainapp/frame/main_frame.h"
#include "platform/clock.h"
#include "platform/last_error.h"

namespace {

// A receiver error n is posted as 11000 + n.
constexpr std::uint32_t kNetworkReceiveErrorBase = 11000;

// The error_code overload makes a failed lookup false instead of an exception; a directory is
// false as well. The job decision below gets this function as its file check.
bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

void CMainFrame::CreateMailslot() {
  // Without a mailslot the program carries on: reads then return 0 and each tick goes straight to
  // the network receiver.
  m_pMailslot = platform::Mailslot::Create(kLumvexMailslotName);
  if (m_pMailslot) return;
  const std::string why = "mailslot " + std::string(kLumvexMailslotName) +
                          " cannot be created: " + std::strerror(static_cast<int>(platform::LastError()));
  WriteLog(LOG_LEVEL_ERROR, why.c_str());
  m_CorvanePoc.POCSetLastError(pocerror::kMailslot);
}

int CMainFrame::ReadMailslotMessage(void* pDestination, int nLength) {
  if (!m_pMailslot || pDestination == nullptr || nLength <= 0) return 0;
  const long size = m_pMailslot->NextSize();
  if (size <= 0) return 0;
  try {
    // Sized for the whole waiting message, not for the caller's space, so a long message can be
    // read in one piece and cut afterwards.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size), 0);
    const long read = m_pMailslot->Read(buffer.data(), buffer.size());
    if (read <= 0) return 0;
    // Copies the shorter of the two lengths: 100 bytes read for a destination of 64 give 64, while
    // 10 bytes leave the other 54 untouched.
    std::memcpy(pDestination, buffer.data(), std::min<std::size_t>(static_cast<std::size_t>(read), nLength));
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void CMainFrame::PollJobIntake() {
  if (m_pTaskList == nullptr) return;
  std::array<std::uint8_t, sizeof(MailslotJobMessage)> raw{};  // a short message keeps the zeros
  if (ReadMailslotMessage(raw.data(), static_cast<int>(raw.size()))) {
    const MailslotJobDecision d =
        DecideMailslotJob(MailslotJobMessage::FromBytes(raw.data(), raw.size()), IsRegularFile);
    switch (d.action) {
      case MailslotJobAction::kAddFileTask:
      case MailslotJobAction::kStartFileJob:
      case MailslotJobAction::kSerialOnly:
        // The serial is set before the task or thread is created. File jobs take the tick count,
        // network jobs the receiver's own job number.
        m_pTaskList->SetReceiveSerial(platform::clock::TickCount());
        if (d.action == MailslotJobAction::kAddFileTask) m_pTaskList->AddReceivedFileTask(d.strPath);
        if (d.action == MailslotJobAction::kStartFileJob) m_pTaskList->StartFileJobThread(d.strPath);
        break;
      case MailslotJobAction::kCancelReceived:
        m_pTaskList->DeleteTasks(1);
        m_pTaskList->RequestAbortFileJob();
        break;
      case MailslotJobAction::kAbortNetworkJob:
        m_pTaskList->RequestAbortNetworkJob();
        break;
      case MailslotJobAction::kRefused:
        WriteLog(LOG_LEVEL_ERROR, ("mailslot job refused: " + d.strReason).c_str());
        break;
      case MailslotJobAction::kNone:
        break;
    }
    return;  // the receiver waits for a tick without a message
  }

  int ready = 0;
  // An error is handled before the ready flag and ends the tick, so no network job starts from a
  // failed receive. Error 3 is posted as 11003.
  const int error = m_NWReceive.IsDataRecived(ready);
  if (error != 0) {
    m_pTaskList->DeleteTasks(1);
    m_pTaskList->RequestAbortFileJob();
    m_CorvanePoc.POCSetLastError(kNetworkReceiveErrorBase + static_cast<std::uint32_t>(error));
    return;
  }
  if (ready != 0) {
    m_pTaskList->SetReceiveSerial(m_NWReceive.GetJobSn());
    const char* path = m_NWReceive.GetPathName();
    // A null path becomes an empty string, since a std::string must not be built from null.
    m_pTaskList->StartNetworkJobThread(path != nullptr ? path : "");
  }
  std::string stopPath;
  // Reached only on a tick with neither a message nor a receiver error; until then the stop
  // request stays with the task list.
  if (m_pTaskList->TakeStopRipRequest(stopPath)) m_NWReceive.SetSotpRip(1, stopPath);
}
