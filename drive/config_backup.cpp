// Backup and restore of the whole configuration (CPrintConfigFile, see print_config_file.h): the
// config/ and system/ folders and the machine configuration file, copied into <chosen>LumvexBKC and
// back. Copies merge into the destination; every copied file is replaced atomically, so a restore cut
// short leaves each file either old or new. Symbolic links are neither followed nor copied: a backup
// folder is outside input, and a link in it must not make a restore write or read elsewhere.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "common/atomic_file.h"
#include "drive/print_config_file.h"
#include "platform/program_folder.h"

namespace fs = std::filesystem;

namespace {

// Appended to the chosen folder without a separator, so the caller's path must end in one:
// "/mnt/stick/" gives "/mnt/stick/LumvexBKC", but "/mnt/stick" gives "/mnt/stickLumvexBKC".
constexpr const char* kBackupFolder = "LumvexBKC";

// Reports a link as a link, whatever it points to, which the checks below rely on. The error code
// is dropped because the type tells enough: not_found for a missing path, none when the status
// could not be read.
fs::file_type TypeOf(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type();
}

// Copies one regular file over dst (atomically). False when it cannot be read or written.
bool CopyFile(const fs::path& src, const fs::path& dst) {
  // A link in the destination's place is refused, so the write cannot land wherever it points.
  if (TypeOf(dst) == fs::file_type::symlink) return false;
  std::ifstream in(src, std::ios::binary);
  if (!in) return false;
  // The whole file is in memory before the destination is touched, so a read that fails leaves the
  // old file as it was.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  return atomicfile::WriteFile(dst, bytes);
}

}  // namespace

// A link whose target is gone still counts as existing, as links are not followed. A path whose
// status cannot be read counts as missing.
int CPrintConfigFile::_IsPathExist(std::string& strPath) {
  const fs::file_type t = TypeOf(platform::ToNativeSeparators(strPath));
  return t != fs::file_type::not_found && t != fs::file_type::none ? 1 : 0;
}

// Works through the tree by calling itself for each subfolder. A failed entry turns the result to
// 0 but does not stop its siblings. It takes no lock: backup and restore call it with m_mutex
// held, and locking that mutex again here would deadlock.
int CPrintConfigFile::_PCFCopyDirectory(std::string strSource, std::string strDestination) {
  if (strSource.empty()) return 0;
  const fs::path src = platform::ToNativeSeparators(strSource);
  const fs::path dst = platform::ToNativeSeparators(strDestination);
  const fs::file_type srcType = TypeOf(src);
  if (srcType != fs::file_type::directory && srcType != fs::file_type::not_found) {
    Log("copy of %s refused: not a folder", src.c_str());
    return 0;
  }
  std::error_code ec;
  switch (TypeOf(dst)) {
    case fs::file_type::directory:
      break;
    case fs::file_type::not_found:
      // create_directory also returns false when the folder already exists, so a second look
      // accepts one that appeared since the switch. Only the last level is created; a missing
      // parent is a failure.
      if (!fs::create_directory(dst, ec) && TypeOf(dst) != fs::file_type::directory) {
        Log("copy into %s: the folder cannot be created", dst.c_str());
        return 0;
      }
      break;
    default:
      Log("copy into %s refused: not a folder", dst.c_str());
      return 0;
  }
  // A missing source copies nothing: the destination folder is left empty.
  if (srcType == fs::file_type::not_found) return 1;

  int ok = 1;
  fs::directory_iterator it(src, ec), end;
  if (ec) {
    Log("copy of %s: the folder cannot be listed", src.c_str());
    return 0;
  }
  // On an error increment turns the iterator into the end iterator, so the loop simply stops. The
  // check of ec after it is what tells a broken listing from a finished one, so nothing inside the
  // loop may reuse ec.
  for (; it != end; it.increment(ec)) {
    const fs::path from = it->path();
    const fs::path to = dst / from.filename();
    switch (TypeOf(from)) {
      case fs::file_type::directory:
        if (!_PCFCopyDirectory(from.string(), to.string())) ok = 0;
        break;
      case fs::file_type::regular:
        if (!CopyFile(from, to)) {
          Log("copy of %s to %s failed", from.c_str(), to.c_str());
          ok = 0;
        }
        break;
      // Skipped entries leave the result at 1: a folder holding a link still counts as copied.
      default:
        Log("copy of %s: skipped (a link or no plain file)", from.c_str());
        break;
    }
  }
  if (ec) {
    Log("copy of %s: the folder listing broke off", src.c_str());
    ok = 0;
  }
  return ok;
}

// Copies config, system and the machine file in that order and stops at the first that fails,
// leaving in place what was already copied. Files from an earlier backup that no longer exist in
// the program folder also stay.
int CPrintConfigFile::PCFBackupConfigFile(std::string strChosenFolder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_strProgramFolder.empty() || m_strMachineFileName.empty()) {
    Log("backup refused: no program folder kept yet");
    return 0;
  }
  const fs::path backup = platform::ToNativeSeparators(strChosenFolder + kBackupFolder);
  const fs::path program = platform::ToNativeSeparators(m_strProgramFolder);
  std::error_code ec;
  if (TypeOf(backup) == fs::file_type::not_found && !fs::create_directory(backup, ec)) {
    Log("backup: %s cannot be created", backup.c_str());
    return 0;
  }
  if (TypeOf(backup) != fs::file_type::directory) {
    Log("backup refused: %s is no folder", backup.c_str());
    return 0;
  }
  if (!_PCFCopyDirectory((program / "config").string(), (backup / "config").string())) return 0;
  if (!_PCFCopyDirectory((program / "system").string(), (backup / "system").string())) return 0;
  const fs::path machine = program / platform::ToNativeSeparators(m_strMachineFileName);
  // The backup keeps only the file's last name: a machine file "sub/m.ini" is stored as "m.ini",
  // and restore puts it back under "sub".
  if (TypeOf(machine) != fs::file_type::regular || !CopyFile(machine, backup / machine.filename())) {
    Log("backup: %s could not be copied", machine.c_str());
    return 0;
  }
  return 1;
}

int CPrintConfigFile::PCFLoadBackupConfigFile(std::string strChosenFolder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_strProgramFolder.empty() || m_strMachineFileName.empty()) {
    Log("restore refused: no program folder kept yet");
    return 0;
  }
  const fs::path backup = platform::ToNativeSeparators(strChosenFolder + kBackupFolder);
  const fs::path program = platform::ToNativeSeparators(m_strProgramFolder);
  const fs::path machine = platform::ToNativeSeparators(m_strMachineFileName);
  // All parts are checked before the first write, so an incomplete backup changes nothing. A
  // program folder without a system folder still yields a backup that passes, because copying a
  // missing source creates an empty destination.
  if (TypeOf(backup) != fs::file_type::directory || TypeOf(backup / "config") != fs::file_type::directory ||
      TypeOf(backup / "system") != fs::file_type::directory ||
      TypeOf(backup / machine.filename()) != fs::file_type::regular) {
    Log("restore refused: %s is no complete backup", backup.c_str());
    return 0;
  }
  if (!_PCFCopyDirectory((backup / "config").string(), (program / "config").string())) return 0;
  if (!_PCFCopyDirectory((backup / "system").string(), (program / "system").string())) return 0;
  if (!CopyFile(backup / machine.filename(), program / machine)) {
    Log("restore: %s could not be copied back", machine.c_str());
    return 0;
  }
  // Set only once all three copies have succeeded, and still under the lock.
  m_bBackupRestored = true;
  return 1;
}
