// The network job receiver: takes print jobs from one RIP at a time over a loopback link and writes each
// as section files "<path>~section%03d.emp" in the folder it was started on, for the task list to pick
// up while the job still arrives. The main frame holds one by value and polls it on its intake tick.
//
// Every message of the sender is checked against its job before anything is written; a message that
// fails ends the job with its error number (returned once by IsDataRecived), closes the link and writes
// nothing more for that job.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CNWReceive {
 public:
  CNWReceive();
  ~CNWReceive();  // stops and joins its threads
  CNWReceive(const CNWReceive&) = delete;
  CNWReceive& operator=(const CNWReceive&) = delete;

  // Starts the receiver on szFolder (<program folder>/temp/). It listens only where config/Lanthorn.ini
  // of the program folder says; without that file it does not listen. Non-zero when it is listening.
  int Init(const char* szFolder);

  // 0, or the error number n >= 1 of a job that ended on a failed check (taken once). ready becomes
  // non-zero when a new job can be taken; GetJobSn and GetPathName then describe it.
  int IsDataRecived(int& ready);
  std::uint32_t GetJobSn();
  const char* GetPathName();

  // With bStop non-zero asks the sender of the job at path to stop sending it. Non-zero when the request
  // reached a connected sender of that job.
  int SetSotpRip(int bStop, const std::string& path);

  // The port it listens on (the one the system chose for Port=0); 0 while it does not listen.
  int ListeningPort() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
