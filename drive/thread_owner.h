// corvane::ThreadOwner: the one owner of every thread the print-drive object starts (initialisation,
// watcher, idle, job, save, socket and cleaning threads). The object's threads run until they see its
// shutdown flag; the owner joins them before the objects they use go, so no thread outlives its
// object. A finished thread is joined at the next start, so the list holds only live threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane {

class ThreadOwner {
 public:
  ThreadOwner() = default;
  ~ThreadOwner() { CloseAndJoin(); }
  ThreadOwner(const ThreadOwner&) = delete;
  ThreadOwner& operator=(const ThreadOwner&) = delete;

  // Runs body on a new thread. False, with nothing started, once the owner is closed or when no thread
  // can be had; a caller that set a running flag for the thread then clears it again itself. An
  // exception that leaves body ends that thread only.
  bool Start(std::string name, std::function<void()> body);

  // Refuses every later start, then joins every thread started so far. Never called from an owned
  // thread.
  void CloseAndJoin();

  bool IsClosed() const;
  // Threads started and not yet joined (finished ones included until the next start or join).
  std::size_t Count() const;
  // Names of the threads that have not finished.
  std::vector<std::string> Running() const;

 private:
  struct Entry {
    std::string name;
    std::shared_ptr<std::atomic<bool>> finished;  // set by the thread as it ends, read by the owner
    std::thread thread;
  };
  void ReapLocked();

  mutable std::mutex m_mutex;  // protects m_entries and m_bClosed
  std::list<Entry> m_entries;
  bool m_bClosed = false;
};

}  // namespace corvane
