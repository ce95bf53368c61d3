// CSFMServer (see sfm_server.h).
#include "tools/Sablet/sfm_server.h"

#include <cerrno>

#include "platform/last_error.h"

// Create replaces any segment left under the name and keeps the new one only if this call made it;
// m_bNamed tells RemoveName whether the name is ours.
bool CSFMServer::Create(const char* name, std::size_t size) {
  Close();
  m_strName = name != nullptr ? name : "_SFM_OBJ_";
  m_nSize = size;
  platform::SharedMemory::Remove(m_strName);
  bool created = false;
  auto mapping = platform::SharedMemory::Create(m_strName, size, &created);
  if (!mapping) return false;
  m_bNamed = created;
  // Another process made one between our removal and creation: it is not ours to use.
  if (!created || mapping->Size() != size || !mapping->IsWritable()) {
    platform::SetLastError(EEXIST);
    mapping.reset();
    RemoveName();
    return false;
  }
  m_mapping = std::move(mapping);
  m_bCreated = true;
  return true;
}

void CSFMServer::RemoveName() {
  if (m_bNamed) platform::SharedMemory::Remove(m_strName);
  // Cleared so that Close, which calls this again after Shutdown did, cannot remove a segment made
  // since under the same name.
  m_bNamed = false;
}

void CSFMServer::Close() {
  RemoveName();
  m_mapping.reset();
  m_strName.clear();
  m_nSize = 0;
  m_bCreated = false;
}
