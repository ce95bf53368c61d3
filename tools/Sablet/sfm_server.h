// CSFMServer: the owner side of a named shared memory, here the log channel "LOG_MEMSHARE_PARAM".
//
// A segment outlives a server that crashed, with whatever lock word and count it held, so Create
// removes a segment of the name first and makes it afresh; the server removes the name again when it
// ends. Only one server runs (its mutex), so the removal never takes a live server's segment.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/shared_memory.h"

class CSFMServer {
 public:
  // Holds nothing until Create.
  CSFMServer() = default;
  ~CSFMServer() { Close(); }
  CSFMServer(const CSFMServer&) = delete;
  CSFMServer& operator=(const CSFMServer&) = delete;

  // Closes what the object holds, then makes the named segment of size bytes (null: "_SFM_OBJ_"),
  // zero-filled and mapped read-write. False (LastError set) when it cannot be made or mapped whole.
  bool Create(const char* name, std::size_t size);
  // Removes the name, keeping the view mapped: loggers opening it from now on find no server.
  void RemoveName();
  // Removes the name and unmaps the view.
  void Close();

  void* View() { return m_mapping ? m_mapping->Data() : nullptr; }
  std::size_t Size() const { return m_nSize; }
  bool IsCreated() const { return m_bCreated; }
  const std::string& Name() const { return m_strName; }

 private:
  std::optional<platform::SharedMemory> m_mapping;
  std::string m_strName;
  std::size_t m_nSize = 0;
  bool m_bCreated = false;
  bool m_bNamed = false;  // the name still refers to our segment
};
