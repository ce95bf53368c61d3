// The statistics object (see thornby_proc.h): per-job state, the result file's load and save, the
// plug-in's own log and the statistics window.
#include "statistics/thornby_proc.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "common/atomic_file.h"
#include "common/locale_free.h"
#include "common/print_task_info.h"
#include "platform/clock.h"
#include "platform/local_time.h"
#include "platform/program_folder.h"
#include "statistics/ravelin_dlg.h"
#include "ui/services.h"

namespace {

// Written by tests only, read by every allocation of the object.
std::atomic<bool> g_failAllocations{false};

// These texts serve both as log lines and as message boxes; the window shows the first two in the
// same wording.
constexpr const char* kLoadError = "Output_Ravelin serialize load Error!";
constexpr const char* kChanged = "Output_RavelinResult.bin Changed!";
constexpr const char* kSaveError = "Output_Ravelin Save Error!";

// Moves from to to without ever replacing an existing file.
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The flag makes the test for an existing name and the move a single step; a separate test would
  // leave a gap in which another file could take the name.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only these two errors are taken to mean that the flag is not supported. The rest go back to
  // the caller, which answers EEXIST with another name.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link refuses an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

void* CThornbyProc::operator new(std::size_t size) {
  // The plug-in's factory catches this and returns 0 with a null object.
  if (g_failAllocations.load(std::memory_order_relaxed)) throw std::bad_alloc();
  return ::operator new(size);
}

void CThornbyProc::operator delete(void* p) noexcept { ::operator delete(p); }

void CThornbyProc::FailAllocationsForTests(bool on) {
  // Relaxed order is enough, as the flag guards no other data.
  g_failAllocations.store(on, std::memory_order_relaxed);
}

CThornbyProc::CThornbyProc() { ResetStatistics(); }

CThornbyProc::~CThornbyProc() { CloseLog(); }

// Runs in the constructor and again at the start of each job, so one job's ink, area and start
// time cannot reach the next. The names and tables are cleared too, because LoadParamFile reads
// them back from the file.
void CThornbyProc::ResetStatistics() {
  m_tables = ravelin::RavelinTables{};
  m_dbJobInk = ravelin::InkTable{};
  m_bResolutionKnown = false;
  m_arrResolutions.clear();
  m_nResolutionIndex = 0;
  m_dwStartTick = 0;
  m_dbJobArea = 0.0;
  m_strPrintTime.clear();
  m_strTotalArea = "0";
  m_wPointMode = 0;
  m_nDropVolumeSwitch = 0;
  m_bChannelRefusalLogged = false;
  m_bAreaRefusalLogged = false;
  // Takes m_csSaved while InitStatistics holds m_csState. Code that holds m_csSaved must therefore
  // not ask for m_csState.
  SetResultSaved(true);
}

// --- slots -------------------------------------------------------------------------------------------

int CThornbyProc::InitStatistics(__PRINT_TASK_INFO* task, int dropVolumeSwitch, std::uint16_t pointMode) {
  // Messages are gathered under the lock and shown after it is released. A modal box shown under
  // m_csState would hold up the other slots until someone closed it.
  Boxes boxes;
  {
    std::lock_guard lock(m_csState);
    ResetStatistics();
    m_bActive = 1;
    m_strFolder = platform::ProgramFolder();
    if (m_strFolder.empty()) {
      m_bActive = 0;
      return 0;
    }
    m_strStatisticsResultPath = m_strFolder / "Record" / "RavelinResult.bin";
    m_strStatisticsResultPathBakFile = m_strFolder / "Record" / "RavelinResult.bak";
    m_nDropVolumeSwitch = dropVolumeSwitch;
    // Only the pointer is kept, so the record must stay valid until the job ends: StartRavelin,
    // StartPrintOutputStatistics and EndStatistics all read it again.
    m_pTask = task;
    m_wPointMode = pointMode;
    // The log holds the current job only.
    OpenLog(m_strFolder / "Log" / "Output_Ravelin_log.txt");
    if (LoadParamFile(boxes)) {
      WriteLog("InitStatistics() success!");
    } else {
      // After a failed load the job goes uncounted: the slots that gather data test m_bActive and
      // return 0. This function still returns 1; only a missing program folder gives 0.
      m_bActive = 0;
      WriteLog("InitStatistics() failed!");
    }
    // Taken last, so the time spent loading the file is not counted as print time.
    m_dwStartTick = platform::clock::TickCount();
  }
  ShowBoxes(boxes);
  return 1;
}

int CThornbyProc::StartRavelin(std::uint8_t* data, int length, int channel) {
  bool oneBit = false;
  ravelin::DropVolumes volumes;
  int row = 0;
  {
    std::lock_guard lock(m_csState);
    if (!m_bActive) return 0;
    WriteLog("StartRavelin start");
    if (channel < 0 || channel >= ravelin::kChannels) {
      // The job ink table has 32 channels; a block of another channel is not counted.
      if (!m_bChannelRefusalLogged) {
        WriteLog("StartRavelin: channel " + localefree::FormatInt(channel) + " outside 0 to 31, not counted");
        m_bChannelRefusalLogged = true;
      }
      WriteLog("StartRavelin end");
      return 1;
    }
    if (data == nullptr || length <= 0) {
      WriteLog("StartRavelin end");
      return 1;
    }
    const ravelin::JobImage image = ravelin::ReadJobImage(*m_pTask);
    oneBit = ravelin::BitsPerPixel(image) == 1;
    // With a switch of 0 the volumes stay as they are. Otherwise only the members for the data's
    // depth are replaced from the dot mode's table.
    if (m_nDropVolumeSwitch != 0) {
      const ravelin::DropVolumes table = ravelin::DropVolumesForDotMode(image.dotMode);
      if (oneBit) {
        m_dropVolumes.one = table.one;
      } else {
        m_dropVolumes.large = table.large;
        m_dropVolumes.medium = table.medium;
        m_dropVolumes.small = table.small;
      }
    }
    // The volumes and the row are copied while the lock is held, because the counting below runs
    // without it.
    volumes = m_dropVolumes;
    row = m_nResolutionIndex;
  }
  // Counted without the lock: the action thread's slots do not wait for a pass's counting.
  const double ml = ravelin::BlockInk(data, static_cast<std::size_t>(length), oneBit, volumes);
  std::lock_guard lock(m_csState);
  // Tested again because EndStatistics may have run while the lock was free; the ink of a block
  // that finishes after that is dropped.
  if (m_bActive) m_dbJobInk[static_cast<std::size_t>(row)][static_cast<std::size_t>(channel)] += ml;
  WriteLog("StartRavelin end");
  return 1;
}

int CThornbyProc::StartPrintOutputStatistics(int passCount) {
  std::lock_guard lock(m_csState);
  if (!m_bActive) return 0;
  WriteLog("StartPrintOutputStatistics start");
  const ravelin::JobArea area =
      ravelin::PrintedArea(ravelin::JobPrintSize(*m_pTask), passCount, m_pTask->stTaskParam.nPassMode);
  if (!area.valid && !m_bAreaRefusalLogged) {
    // Would divide by zero: the area of such a job is counted as 0.
    WriteLog("StartPrintOutputStatistics: a resolution or nPassMode is 0, printed area counted as 0");
    m_bAreaRefusalLogged = true;
  }
  // Assigned, not added: passCount is the number of passes so far, so a call with 3 after one with
  // 2 leaves the area of 3 passes, not of 5.
  m_dbJobArea = area.area;
  WriteLog("StartPrintOutputStatistics end");
  return 1;
}

int CThornbyProc::EndStatistics(int completed) {
  Boxes boxes;
  {
    std::lock_guard lock(m_csState);
    if (!m_bActive) return 0;
    WriteLog("EndStatistics start");
    const ravelin::JobImage image = ravelin::ReadJobImage(*m_pTask);
    // A new resolution gets its name only when a job ends. LoadParamFile set the row index to the
    // list's size, so the name pushed here lands on the row that the job has been using.
    if (!m_bResolutionKnown) m_arrResolutions.push_back(ravelin::ResolutionName(image.xDpi, image.yDpi));
    const auto r = static_cast<std::size_t>(m_nResolutionIndex);
    // The ink goes to one of the two tables by outcome, while the printed area below is added for
    // finished and unfinished jobs alike.
    auto& ink = completed ? m_tables.completedInk[r] : m_tables.otherInk[r];
    for (int c = 0; c < ravelin::kChannels; ++c)
      ink[static_cast<std::size_t>(c)] += m_dbJobInk[r][static_cast<std::size_t>(c)];
    m_tables.printedArea[r] += m_dbJobArea;
    if (!completed) {
      const ravelin::PrintSize size = ravelin::JobPrintSize(*m_pTask);
      // A 2 m² job stopped after 3 of 4 passes adds 1.5 to the printed area above and 0.5 here.
      // With a resolution of 0 the size and the job's area are both 0, so nothing is added.
      m_tables.unprintedArea[r] += size.width * size.height - m_dbJobArea;
    }

    // The total lives as text and is rewritten in whole seconds, so each job's fraction of a
    // second is lost.
    m_strPrintTime = ravelin::AddPrintTime(m_strPrintTime, platform::clock::Since(m_dwStartTick));

    std::optional<double> area = ravelin::JobTotalArea(*m_pTask);
    if (!area) {
      WriteLog("EndStatistics: a resolution is 0, total area counted as 0");
      area = 0.0;
    }
    double total = localefree::ParseLeadingDouble(m_strTotalArea);
    // The check sum covers the tables but not this text, so a value changed by hand can get this
    // far. Without the test, an infinity or a NaN would stay in the total for good.
    if (!std::isfinite(total)) {
      WriteLog("EndStatistics: the total area text \"" + m_strTotalArea +
               "\" is not a number, started from 0");
      total = 0.0;
    }
    m_strTotalArea = localefree::FormatFixed(total + *area, 6);

    // Saved while m_csState is still held, so no other slot can change the totals halfway through.
    WriteLog(SaveParamFile(boxes) ? "EndStatistics() success!" : "EndStatistics() failed!");
    WriteLog("FreeResource()");
    // Closed after the job's last line; messages written later are dropped until the next job
    // opens the log.
    CloseLog();
    // A second EndStatistics now returns 0 instead of adding the same job twice.
    m_bActive = 0;
  }
  ShowBoxes(boxes);
  return 1;
}

int CThornbyProc::DisplayStatistics() {
  {
    // A save under way ends first; a save that never ends is not waited for beyond the bound.
    const std::uint64_t deadline = platform::clock::TickCount64() + kSavedWaitMs;
    std::unique_lock lock(m_csSaved);
    // The loop tests the flag itself, so a wake-up without a finished save only leads to another
    // wait.
    while (!m_bSaved) {
      const std::uint64_t now = platform::clock::TickCount64();
      if (now >= deadline) break;
      // Waits in steps of at most 50 ms of the platform clock and then compares that clock with
      // the deadline again. Dividing by the scale gives real time: at a scale of 10, a step of 50
      // lasts 5 real milliseconds.
      const double step = static_cast<double>(std::min<std::uint64_t>(deadline - now, 50));
      m_cvSaved.wait_for(lock, std::chrono::duration<double, std::milli>(step / platform::clock::Scale()));
    }
  }
  WriteLog("DisplayStatistics start");
  // Opened with no lock held, so a job can start or end while the window is up. The window reads
  // the file itself and shows nothing of the job in progress.
  CRavelinDlg dlg;
  if (dlg.DoModal() != ui::IDOK) return 0;
  WriteLog("DisplayStatistics end");
  return 1;
}

bool CThornbyProc::ResultSaved() const {
  // The flag has a mutex of its own because EndStatistics holds m_csState through the whole save;
  // under that one, a waiting DisplayStatistics could not apply its time limit.
  std::lock_guard lock(m_csSaved);
  return m_bSaved;
}

bool CThornbyProc::Active() const {
  std::lock_guard lock(m_csState);
  return m_bActive != 0;
}

// --- the result file -----------------------------------------------------------------------------------

int CThornbyProc::LoadParamFile(Boxes& boxes) {
  // Runs with m_csState held by InitStatistics, so messages go into boxes and are not shown here.
  // A result of 0 leaves the job uncounted.
  WriteLog("InitStatistics,LoadParamFile() start");
  if (m_pTask == nullptr) return 0;

  // Never deleted here: a file that cannot be read now may be readable later, and an empty one is
  // replaced by the next save.
  const ravelin::ResultFileRead read = ravelin::ReadResultFile(m_strStatisticsResultPath);
  // A file that cannot be opened fails the load, whereas an existing empty one is a valid start
  // for new totals.
  if (!read.opened) {
    WriteLog("m_fileOpen.Open(m_strStatisticsResultPath,CFile::modeRead) failed!");
    return 0;
  }
  if (read.error != 0) {
    WriteLog(std::string(kLoadError) + " (" + std::strerror(read.error) + ")");
    boxes.push_back(kLoadError);
    return 0;
  }

  // An empty file skips the parsing and keeps what ResetStatistics left: no names, zero tables and
  // a total area of 0.
  if (!read.bytes.empty()) {
    WriteLog("serialize(*m_arLoad) start");
    // Kept on the heap because the tables alone take 52800 bytes.
    auto parsed = std::make_unique<ravelin::RavelinResult>();
    const ravelin::ResultStatus status = ravelin::ParseRavelinResult(read.bytes, parsed.get());
    switch (status) {
      case ravelin::ResultStatus::Ok:
      case ravelin::ResultStatus::Empty:
        break;
      case ravelin::ResultStatus::BadCount:
      case ravelin::ResultStatus::BadSize:
        WriteLog(std::string(kLoadError) + " (" + ravelin::DescribeStatus(status) + ")");
        boxes.push_back(kLoadError);
        // This job still goes uncounted. New totals start with the next one, provided the empty
        // file could be written.
        SetAsideDamaged(ravelin::DescribeStatus(status));
        return 0;
      case ravelin::ResultStatus::NotFinite:
      case ravelin::ResultStatus::SumMismatch:
        WriteLog(kChanged);
        boxes.push_back(kChanged);
        SetAsideDamaged(ravelin::DescribeStatus(status));
        return 0;
    }
    // Taken over only after the whole file has passed, so a refused one leaves the members in
    // their reset state.
    m_strPrintTime = std::move(parsed->timeText);
    m_strTotalArea = std::move(parsed->areaText);
    m_arrResolutions = std::move(parsed->names);
    m_tables = parsed->tables;
    WriteLog("serialize(*m_arLoad) end");
  }

  const ravelin::JobImage image = ravelin::ReadJobImage(*m_pTask);
  const std::string name = ravelin::ResolutionName(image.xDpi, image.yDpi);
  for (std::size_t k = 0; k < m_arrResolutions.size(); ++k) {
    // On a match the job adds to the existing row, and m_bResolutionKnown keeps EndStatistics from
    // listing the name twice.
    if (m_arrResolutions[k] == name) {
      m_nResolutionIndex = static_cast<int>(k);
      m_bResolutionKnown = true;
      return 1;
    }
  }
  if (m_arrResolutions.size() >= static_cast<std::size_t>(ravelin::kMaxResolutions)) {
    // The tables hold 100 resolutions; a job at another one is not counted.
    WriteLog("LoadParamFile: 100 resolutions are listed already, " + name + " not counted");
    return 0;
  }
  // One past the last listed name and, after the test above, at most 99, so it is a valid row in
  // every table.
  m_nResolutionIndex = static_cast<int>(m_arrResolutions.size());
  return 1;
}

void CThornbyProc::SetAsideDamaged(const char* why) {
  // Kept for whoever wants to look at it; the empty file in its place starts new totals.
  const platform::LocalTime t = platform::LocalNow();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  const std::string base = m_strStatisticsResultPath.string() + ".damaged-" + stamp;
  int error = EEXIST;
  std::filesystem::path target;
  // The error starts as EEXIST to enter the loop. A taken name leads to the next suffix, first
  // none, then -2, -3 and so on up to -1000; success or a different error ends the search.
  for (int k = 1; k <= 1000 && error == EEXIST; ++k) {
    target = k == 1 ? base : base + "-" + localefree::FormatInt(k);
    error = RenameNoReplace(m_strStatisticsResultPath, target);
  }
  if (error != 0) {
    WriteLog(std::string("Output_RavelinResult.bin (") + why +
             ") could not be set aside: " + std::strerror(error));
    // The damaged file stays where it is, and the empty one is not written over it.
    return;
  }
  WriteLog(std::string("Output_RavelinResult.bin (") + why + ") set aside as " + target.filename().string() +
           "; an empty file starts new totals");
  std::error_code ec;
  // Without a file in this place the next job's load would fail at opening and that job would go
  // uncounted too.
  if (!atomicfile::WriteFile(m_strStatisticsResultPath, {}, &ec))
    WriteLog("Output_RavelinResult.bin: the empty file could not be written: " + ec.message());
}

int CThornbyProc::SaveParamFile(Boxes& boxes) {
  WriteLog("EndStatistics, SaveParamFile() start");
  // Cleared before the files are touched, so that a DisplayStatistics called during the save waits
  // for the new totals.
  SetResultSaved(false);
  auto result = std::make_unique<ravelin::RavelinResult>();
  result->timeText = m_strPrintTime;
  result->areaText = m_strTotalArea;
  result->names = m_arrResolutions;
  result->tables = m_tables;
  // All bytes are built before either file is replaced, and both files receive the same ones.
  const std::string bytes = ravelin::SerializeRavelinResult(*result);

  // Both files are replaced whole, so a cut at any moment leaves each with its old or its new totals.
  WriteLog("serialize(*m_arSave) start");
  bool ok = true;
  std::error_code ec;
  if (!atomicfile::WriteFile(m_strStatisticsResultPath, bytes, &ec)) {
    WriteLog(
        "m_fileSave.Open(m_strStatisticsResultPath,CFile::modeCreate|CFile::modeNoTruncate|CFile::modeWrite) "
        "failed! (" +
        ec.message() + ")");
    // The backup is not attempted in this case, so it keeps the totals of an earlier save.
    ok = false;
  } else if (!atomicfile::WriteFile(m_strStatisticsResultPathBakFile, bytes, &ec)) {
    WriteLog(
        "m_BakfileSave.Open(m_strStatisticsResultPathBakFile,CFile::modeCreate|CFile::modeNoTruncate|"
        "CFile::modeWrite) failed! (" +
        ec.message() + ")");
    ok = false;
  }
  if (ok) {
    WriteLog("serialize(*m_arSave) end");
  } else {
    boxes.push_back(kSaveError);
  }
  // On every path: a reset event would keep every later DisplayStatistics waiting its full bound.
  SetResultSaved(true);
  return ok ? 1 : 0;
}

void CThornbyProc::SetResultSaved(bool saved) {
  {
    std::lock_guard lock(m_csSaved);
    m_bSaved = saved;
  }
  // Notified after the mutex is released, so a woken thread does not run straight into it.
  // Clearing the flag needs no signal, as waiters look only for true.
  if (saved) m_cvSaved.notify_all();
}

// --- log and boxes ---------------------------------------------------------------------------------------

void CThornbyProc::OpenLog(const std::filesystem::path& path) {
  std::error_code ec;
  // A failure here is not reported: the open below then fails as well, m_hLog becomes -1 and
  // WriteLog drops its lines.
  std::filesystem::create_directories(path.parent_path(), ec);
  std::lock_guard lock(m_csLog);
  // An earlier job's log may still be open, as one whose load failed never reaches CloseLog;
  // without this its descriptor would leak.
  if (m_hLog >= 0) ::close(m_hLog);
  m_hLog = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

void CThornbyProc::CloseLog() {
  std::lock_guard lock(m_csLog);
  if (m_hLog >= 0) ::close(m_hLog);
  // Marks the log as closed, so that a second call, such as the destructor's, does not close a
  // descriptor number that may since belong to another file.
  m_hLog = -1;
}

void CThornbyProc::WriteLog(std::string_view message) {
  // The line is put together before the lock is taken, and the lock then covers the whole write,
  // so lines from two threads cannot mix. The slots call this with m_csState held, so nothing that
  // holds m_csLog may ask for that mutex.
  const platform::LocalTime t = platform::LocalNow();
  char prefix[64];
  const int n = std::snprintf(prefix, sizeof prefix, "\r\n%d年%.2d月%.2d日%.2d:%.2d:%.2d \t", t.year, t.month,
                              t.day, t.hour, t.minute, t.second);
  // A negative result from snprintf becomes an empty prefix instead of a huge length.
  std::string line(prefix, static_cast<std::size_t>(std::max(n, 0)));
  line.append(message);
  std::lock_guard lock(m_csLog);
  if (m_hLog < 0) return;  // no log open: the line is dropped
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t w = ::write(m_hLog, p, left);
    if (w < 0 && errno == EINTR) continue;
    // The rest of the line is given up, so a full disk costs log text but does not stop the job.
    if (w <= 0) return;
    // A write may take only part of the line; the loop goes on from the first byte not yet
    // written.
    p += w;
    left -= static_cast<std::size_t>(w);
  }
}

// Call this with no mutex held, since each box waits for the user; the boxes appear one after
// another in the order the messages were added.
void CThornbyProc::ShowBoxes(const Boxes& boxes) {
  for (const std::string& text : boxes)
    ui::MessageBox(text, std::string("ERROR"), ui::MB_OK | ui::MB_ICONERROR);
}
