// The thread owner of the print-drive object (thread_owner.h).
#include "drive/thread_owner.h"

#include <system_error>
#include <utility>

namespace corvane {

bool ThreadOwner::Start(std::string name, std::function<void()> body) {
  std::lock_guard lock(m_mutex);
  if (m_bClosed || !body) return false;
  ReapLocked();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread thread;
  try {
    thread = std::thread([finished, body = std::move(body)] {
      try {
        body();
      } catch (...) {
        // The body reports its own failures; an escaping exception must not end the process.
      }
      finished->store(true);
    });
  } catch (const std::system_error&) {
    return false;
  }
  m_entries.push_back(Entry{std::move(name), std::move(finished), std::move(thread)});
  return true;
}

void ThreadOwner::CloseAndJoin() {
  std::list<Entry> entries;
  {
    std::lock_guard lock(m_mutex);
    m_bClosed = true;
    entries.swap(m_entries);
  }
  // Joined without the lock: a thread that ends may still try a start, which is then refused.
  for (Entry& e : entries)
    if (e.thread.joinable()) e.thread.join();
}

bool ThreadOwner::IsClosed() const {
  std::lock_guard lock(m_mutex);
  return m_bClosed;
}

std::size_t ThreadOwner::Count() const {
  std::lock_guard lock(m_mutex);
  return m_entries.size();
}

std::vector<std::string> ThreadOwner::Running() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> names;
  for (const Entry& e : m_entries)
    if (!e.finished->load()) names.push_back(e.name);
  return names;
}

void ThreadOwner::ReapLocked() {
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    if (it->finished->load()) {
      it->thread.join();  // the body has returned; only the thread's own exit remains
      it = m_entries.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace corvane
