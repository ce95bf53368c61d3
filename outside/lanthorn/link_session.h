// One sender's link as the receiver sees it: splits the bytes into frames, checks each against the job
// (protocol.h) and acts on it: announces the job, writes its sections atomically into the folder,
// answers the sender. The first message that fails ends the job with its error and the link; after that
// the session takes nothing more. No socket in here: the receiver's thread and the fuzz target feed it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "outside/lanthorn/protocol.h"

namespace lanthorn {

// What the receiver hands on to IsDataRecived, in order.
struct JobEvent {
  bool newJob = false;  // else an error of the announced job
  std::uint32_t serial = 0;
  std::string path;  // newJob: the job's path in the folder
  int error = 0;
};

struct SessionOutput {
  std::vector<JobEvent> events;
  std::vector<std::uint8_t> reply;  // frames for the sender
  bool close = false;               // the link ends once the reply is out
};

// Writes one section file atomically: the header (section 0 only, else empty) and then the lines.
bool WriteSectionFile(const std::string& path, std::span<const std::uint8_t> header,
                      std::span<const std::uint8_t> data);

class LinkSession {
 public:
  // folder: where section files go (the receiver's temp folder).
  explicit LinkSession(std::filesystem::path folder);

  void Feed(std::span<const std::uint8_t> bytes, SessionOutput& out);
  // The link closed, failed or fell silent.
  void LinkEnded(SessionOutput& out);
  // The receiver's stop for the job at path: true when it is this link's job (running, or complete
  // while the sender is still connected); a running job's further sections are then not written.
  bool Stop(const std::string& path, SessionOutput& out);

  // The path of this link's job ("" before the first), for matching stops.
  const std::string& JobPath() const { return jobPath_; }
  bool Ended() const { return ended_; }

 private:
  void TakeFrame(SessionOutput& out);
  void Act(const Message& m, SessionOutput& out);
  void Fail(int error, const std::string& reason, SessionOutput& out);

  std::filesystem::path folder_;
  JobCheck job_;
  std::vector<std::uint8_t> frame_;        // the frame being gathered
  std::uint64_t frameSize_ = 0;            // its whole size once its header is checked, else 0
  std::vector<std::uint8_t> headerBytes_;  // the job's print-file header, written before section 0
  std::string jobPath_;
  std::uint32_t jobSerial_ = 0;
  bool stopped_ = false;  // the receiver stopped the running job: nothing more is written for it
  bool ended_ = false;
};

}  // namespace lanthorn
