// CPrintTaskListForm: adding a task from a print file (File > Open, the settings plug-in), the
// re-preview command, which rebuilds the pictures of the selected tasks and re-reads idle ones, and the
// intake of received jobs (a mailslot file at once, section jobs by a worker each).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/file_exists.h"
#include "common/poc_print_param.h"
#include "common/prn_header.h"
#include "mainapp/preview/dlg_preview_progress.h"
#include "mainapp/tasklist/print_task_list_form.h"
#include "mainapp/tasklist/task_file.h"
#include "mainapp/views/main_views.h"
#include "platform/clock.h"

namespace {

// The field is zeroed first and at most its size less one is copied, so the last byte stays 0 and
// the text is always terminated. Longer text is cut without notice, which is why paths are checked
// with PathFitsTask before they get here.
void CopyText(char (&field)[tasklist::kTaskTextSize], const std::string& text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

// Cuts after the last separator of either kind, so "D:\jobs/a.prn" gives "a.prn". A path without a
// separator is returned whole, and one that ends in a separator gives an empty name.
std::string FileNamePart(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Fills the header, names, paths, pass mode, serial and print type of a record from the file;
// region and tiling are left to ApplyPrintRegionAndTiling, which needs the header read here. On
// false a log line has been written and the record may be partly filled, so callers pass a new
// record and not a listed one.
bool CPrintTaskListForm::ReadTaskFromFile(const std::string& strPath, __PRINT_TASK_INFO& task) {
  // Checked before anything is copied: CopyText would cut a long path and the task would then
  // point at another file. The log line takes the first 200 bytes of such a path.
  if (!tasklist::PathFitsTask(strPath)) {
    Log(("打印文件路径过长, 未添加任务: " + strPath.substr(0, 200)).c_str());
    return false;
  }
  switch (tasklist::ReadPrintHeaderFile(strPath, task.byPrnFileHeader)) {
    case tasklist::HeaderRead::Ok:
      break;
    case tasklist::HeaderRead::Unopenable:
      Log(("打印文件无法打开: " + strPath).c_str());
      return false;
    case tasklist::HeaderRead::TooShort:
      Log(("打印文件不足4字节: " + strPath).c_str());
      return false;
    case tasklist::HeaderRead::ReadError:
      Log(("打印文件头读取失败: " + strPath).c_str());
      return false;
  }
  CopyText(task.szTaskName, FileNamePart(strPath));
  CopyText(task.stTaskParam.szPrnFilePath, strPath);
  // The preview picture lies beside the print file with ".bmp" added to the full name, so "a.prn"
  // has "a.prn.bmp".
  CopyText(task.szPreviewBmpPath, strPath + ".bmp");
  const _VUNT_Prn_Image_Info h = tasklist::HeaderOf(task);
  task.stTaskParam.nPassMode = tasklist::FirstPassMode(h.dwXDpi, h.dwYDpi);
  // The serial tells a listed task from none, so it is never 0 (a task made in the first millisecond).
  task.stTaskParam.uiSerialNumber = std::max<std::uint32_t>(platform::clock::TickCount(), 1);
  task.stTaskParam.ptdPrintType = PRINT_TYPE_NORMAL;
  return true;
}

// Sets the region to the whole image and works out the tiles from the header already in the
// record, so it must run after a successful ReadTaskFromFile. It overwrites any region, spacing
// and repeat count the record held, and it reads m_pPrintParam without a check; both callers test
// that first.
void CPrintTaskListForm::ApplyPrintRegionAndTiling(__PRINT_TASK_INFO& task) {
  const _VUNT_Prn_Image_Info h = tasklist::HeaderOf(task);
  __TASK_PARAM_TO_PRINT& p = task.stTaskParam;
  p.dbXPrintSpace = 0.0;
  p.dbYPrintSpace = 0.0;
  p.dwRealPrintLeft = 0;
  p.dwRealPrintTop = 0;
  p.dwRealPrintRight = h.dwWidth;
  p.dwRealPrintBottom = h.dwHeight;
  p.nInkCount = static_cast<std::int32_t>(h.dwColorNum);
  // Each direction pairs its own width limit with its own resolution and image size. The whole
  // count goes on into the number of prints, while the exact value is kept beside it as a
  // fraction.
  const tasklist::Tiles x = tasklist::TileCount(m_pPrintParam->nHorizontalWidthLimit, h.dwXDpi, h.dwWidth);
  const tasklist::Tiles y = tasklist::TileCount(m_pPrintParam->nVerticalWidthLimit, h.dwYDpi, h.dwHeight);
  p.nXPrintNum = x.count;
  p.dbXPrintNum = x.exact;
  p.nYPrintNum = y.count;
  p.dbYPrintNum = y.exact;
  // Total prints are columns times rows, 2 by 3 giving 6. The product saturates because a wrapped
  // value would give a large job a small or negative count.
  p.nPrintNum = tasklist::SaturatingProduct(p.nXPrintNum, p.nYPrintNum);
  p.nRePrintCopys = 1;
}

// The dialog works on the record through a pointer, so the record must live until DoModal returns.
// The call blocks its caller until the dialog has closed.
void CPrintTaskListForm::RunPreviewDialog(__PRINT_TASK_INFO& task) {
  CDlgPreviewProgress dlg;
  dlg.SetFilePath(&task);
  dlg.DoModal();
}

// Adds one task in a fixed order: read the file, make a missing picture, copy the settings, work
// out the tiles, then list it. A failed read returns before the list is touched. Stations 1 and 2
// take that station's margins; station 0 takes both sets on a double station machine and the
// general ones elsewhere.
void CPrintTaskListForm::AddFileTask(const std::string& strPath, int nStation) {
  if (m_pPrintParam == nullptr) return;  // before InitTaskList
  auto task = std::make_unique<__PRINT_TASK_INFO>();
  if (!ReadTaskFromFile(strPath, *task)) return;
  // A picture that already exists is used as it is, with no look at its age; the re-preview
  // command deletes it first to force a new one.
  if (!FileExists(task->szPreviewBmpPath)) RunPreviewDialog(*task);

  __TASK_PARAM_TO_PRINT& p = task->stTaskParam;
  // Not const, because the double station case below writes the property page back into the shared
  // parameters.
  __POC_PRINT_PARAM& c = *m_pPrintParam;
  p.wWhiteInkType = c.wWhiteInkType;
  p.bWhiteInkAutoFill = c.bWhiteInkAutoFill;
  p.wWhiteInkRepeatCount = c.wWhiteInkRepeatCount;
  p.wColorInkRepeatCount = c.wColorInkRepeatCount;
  p.wVarnishInkRepeatCount = c.wVarnishInkRepeatCount;
  p.bSaveInk = c.bDefaultSaveInkEnable;
  p.bYMarginWidthEnable = c.bYMarginWidthEnable;

  __PARAMS_SIGNAL_PRINT_PARAM& station = c.stSignalPrintParam;
  if (nStation == 1) {
    p.dbXMarginWidth = station.dbXMarginWidth1;
    p.dbYMarginWidth = station.dbYMarginWidth1;
    p.bWhiteInkBackPrint = station.bWhiteInkBackPrint1;
    p.nPropertyPage = 1;
  } else if (nStation == 2) {
    p.dbXMarginWidth = station.dbXMarginWidth2;
    p.dbYMarginWidth = station.dbYMarginWidth2;
    p.bWhiteInkBackPrint = station.bWhiteInkBackPrint2;
    p.nPropertyPage = 2;
  } else if (nStation == 0 && c.nSpecialPrinterType == kDoubleStationMachine) {
    // One task carries both stations here: the first station's values go into the plain fields and
    // the second's into those ending in 2. Both margin switches come from the same setting.
    p.bYMarginWidthEnable = c.bYMarginWidthEnable;
    p.bYMarginWidthEnable2 = c.bYMarginWidthEnable;
    p.dbXMarginWidth = station.dbXMarginWidth1;
    p.dbYMarginWidth = station.dbYMarginWidth1;
    p.bWhiteInkBackPrint = station.bWhiteInkBackPrint1;
    // A page of 0 becomes 1 in the shared parameters as well as in this task, so the next task
    // added finds the page already set.
    if (station.nPropertyPage == 0) station.nPropertyPage = 1;
    p.nPropertyPage = station.nPropertyPage;
    p.dbXMarginWidth2 = station.dbXMarginWidth2;
    p.dbYMarginWidth2 = station.dbYMarginWidth2;
    p.bWhiteInkBackPrint2 = station.bWhiteInkBackPrint2;
    // One cycle copy is the neutral value: once such a task has started, it adds 1 + 1 - 1 = 1 to
    // the scheduler's sum, which alone does not switch cycle printing on.
    p.dwCyclePrintPrintCopys = 1;
    p.dwSingleStationCycleCount = 100;
  } else if (nStation == 0) {
    p.dbXMarginWidth = c.dbXMarginWidth;
    p.dbYMarginWidth = c.dbYMarginWidth;
    p.bWhiteInkBackPrint = c.bWhiteInkBackPrint;
    p.nPropertyPage = 0;
  }

  for (int i = 0; i < 10; ++i) p.nSaveInkIndex[i] = c.nDefaultInkLevelPerColor[i];
  p.nPrintDoneNum = 0;
  ApplyPrintRegionAndTiling(*task);
  // Must stay below the copies of bYMarginWidthEnable above, which would otherwise put the user's
  // setting back over the value a station machine is given.
  if (tasklist::IsStationMachine(c.nSpecialPrinterType)) p.bYMarginWidthEnable = 1;

  // Taken before the move, which leaves the unique_ptr empty. The pointer stays valid as the array
  // grows, because the array moves its unique_ptrs and not the records.
  __PRINT_TASK_INFO* listed = task.get();
  m_arrPrintTasks.push_back(std::move(task));
  AddTaskRow(listed);
  if (m_pPrintList != nullptr) {
    const int last = m_pPrintList->GetItemCount() - 1;
    m_pPrintList->SetItemState(last, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
  }
  ShowPrintListTab();
}

// ----- Re-preview

void CPrintTaskListForm::RebuildPreview(int) {
  // The shown tab is recognised by its caption, so both names must come from the same functions
  // that label the tabs. Any other caption makes the command do nothing.
  const std::string shown = ShownTabCaption();
  if (shown == PrintListCaption()) {
    RebuildPrintListPreviews();
  } else if (shown == HistoryCaption()) {
    RebuildHistoryPreviews();
  }
}

// Rebuilds the picture of each selected row and, for idle tasks, also reads the print file again
// and takes the present settings. Serials are kept and the records stay at their addresses.
void CPrintTaskListForm::RebuildPrintListPreviews() {
  if (m_pPrintList == nullptr || m_pPrintParam == nullptr) return;
  const std::vector<int> rows = m_pPrintList->SelectedRows();
  if (rows.empty()) return;
  for (int row : rows) {
    // The rows were collected before the loop, so each index is checked against the array as it
    // stands now; rows without a record are passed over.
    if (row >= static_cast<int>(m_arrPrintTasks.size()) || !m_arrPrintTasks[row]) continue;
    __PRINT_TASK_INFO& listed = *m_arrPrintTasks[row];
    // The old picture goes first, so that a rebuild which does not finish leaves no picture rather
    // than an outdated one.
    if (FileExists(listed.szPreviewBmpPath)) std::remove(listed.szPreviewBmpPath);
    listed.fPreviewProgress = 0;

    // Only an idle task is read again; a task the print-drive object or the scheduler still follows
    // (printing, paused, finished or cancelled but not yet taken over) keeps its state.
    const bool idle = listed.nTaskState == TASK_READY || listed.nTaskState == TASK_WAITING ||
                      listed.nTaskState == TASK_ERROR;
    auto fresh = std::make_unique<__PRINT_TASK_INFO>();
    // The idle test comes first, so the file of a task still being followed is not read. Reading
    // into a separate record keeps the listed one whole if the read fails.
    if (idle && ReadTaskFromFile(listed.stTaskParam.szPrnFilePath, *fresh)) {
      __TASK_PARAM_TO_PRINT& p = fresh->stTaskParam;
      const __POC_PRINT_PARAM& c = *m_pPrintParam;
      p.bWhiteInkBackPrint = c.bWhiteInkBackPrint;
      p.wWhiteInkType = c.wWhiteInkType;
      p.bWhiteInkAutoFill = c.bWhiteInkAutoFill;
      p.wWhiteInkRepeatCount = c.wWhiteInkRepeatCount;
      p.bSaveInk = c.bDefaultSaveInkEnable;
      p.dbXMarginWidth = c.dbXMarginWidth;
      p.dbYMarginWidth = c.dbYMarginWidth;
      p.bYMarginWidthEnable = c.bYMarginWidthEnable;
      for (int i = 0; i < 10; ++i) p.nSaveInkIndex[i] = c.nDefaultInkLevelPerColor[i];
      ApplyPrintRegionAndTiling(*fresh);
      // ReadTaskFromFile has just drawn a new serial from the clock; the old one is put back so
      // that the task remains the same task to whoever compares serials.
      p.uiSerialNumber = listed.stTaskParam.uiSerialNumber;
      // Assigned into the existing record instead of replacing the pointer, since views may still
      // hold its address. State and counters are replaced along with the rest.
      listed = *fresh;
    } else {
      // Two cases arrive here: an idle task whose file could not be read, which is logged, and a
      // busy task, which is not an error. Both get their picture from a copy of the listed record.
      if (idle)
        Log(("重新预览: 打印文件无法读取, 任务不变: " + std::string(listed.stTaskParam.szPrnFilePath))
                .c_str());
      *fresh = listed;
    }
    // The dialog is given the copy, so what it writes into the record does not reach the list.
    RunPreviewDialog(*fresh);
    ShowTaskInViews(&listed, row, 1);
    platform::clock::Sleep(10);
  }
  if (rows.size() == 1 && rows[0] < static_cast<int>(m_arrPrintTasks.size()) && m_pImageView != nullptr)
    m_pImageView->SetTask(m_arrPrintTasks[rows[0]].get(), 1);
}

// Unlike the print list, history entries are not read again from the file: the picture is rebuilt
// from a copy of the stored record, and the entry itself changes only in its preview progress.
void CPrintTaskListForm::RebuildHistoryPreviews() {
  if (m_pHistoryList == nullptr) return;
  const std::vector<int> rows = m_pHistoryList->SelectedRows();
  if (rows.empty()) return;
  for (int row : rows) {
    if (row >= static_cast<int>(m_arrHistoryTasks.size()) || !m_arrHistoryTasks[row]) continue;
    __PRINT_TASK_INFO& entry = *m_arrHistoryTasks[row];
    if (FileExists(entry.szPreviewBmpPath)) std::remove(entry.szPreviewBmpPath);
    entry.fPreviewProgress = 0;
    auto copy = std::make_unique<__PRINT_TASK_INFO>(entry);
    RunPreviewDialog(*copy);
    platform::clock::Sleep(10);
  }
  if (rows.size() == 1 && rows[0] < static_cast<int>(m_arrHistoryTasks.size()) && m_pImageView != nullptr)
    m_pImageView->SetTask(m_arrHistoryTasks[rows[0]].get(), 1);
}

// ----- Received jobs

namespace {

// Pause between two attempts of a section worker, on the process clock.
constexpr std::uint32_t kIntakeRetryMs = 20;

// Pads the number to three digits: 7 gives "Job_007", 42 gives "Job_042" and 1000 stays
// "Job_1000".
std::string JobName(int nAdded) {
  char name[32];
  std::snprintf(name, sizeof name, nAdded <= 9 ? "Job_00%d" : nAdded <= 99 ? "Job_0%d" : "Job_%d", nAdded);
  return name;
}

}  // namespace

// Builds the record of a received job without touching the lists, so a section worker can call it
// on its own thread. Job type 0 is one whole file; the other types are sets of section files. It
// returns false on a path that is too long or an unreadable header, and m_pPrintParam must be set.
bool CPrintTaskListForm::MakeReceivedTask(const std::string& strPath, std::uint8_t byJobType, bool bNetwork,
                                          std::uint32_t dwSerial, __PRINT_TASK_INFO& task) {
  // Every field not set here is 0, the repeat and cycle counters included.
  std::memset(static_cast<void*>(&task), 0, sizeof task);
  // A section job has its header in section 0, while the record keeps the bare job path, from
  // which the scheduler forms the name of each section.
  const std::string headerFile = byJobType == 0 ? strPath : prn::SectionFileName(strPath, 0);
  if (!tasklist::PathFitsTask(strPath)) return false;
  if (tasklist::ReadPrintHeaderFile(headerFile, task.byPrnFileHeader) != tasklist::HeaderRead::Ok)
    return false;
  __TASK_PARAM_TO_PRINT& p = task.stTaskParam;
  CopyText(p.szPrnFilePath, strPath);
  if (byJobType == 0) {
    CopyText(task.szTaskName, FileNamePart(strPath));
    CopyText(task.szPreviewBmpPath, strPath + ".bmp");
  }
  p.uiSerialNumber = dwSerial;
  p.ptdPrintType = PRINT_TYPE_NORMAL;
  p.byJobType = byJobType;
  // Lines held by one section. IsJobDataComplete multiplies the number of sections found by this
  // to estimate how much has arrived.
  p.dwLinePerBlock = byJobType == 0 ? 0 : 256;

  _VUNT_Prn_Image_Info h = tasklist::HeaderOf(task);
  // The matched pass number is written back into the header bytes as well as into nPassMode, so
  // that later readers of either one see the same value.
  h.dwPassNum = tasklist::MatchedPassMode(h.dwXDpi, h.dwYDpi, h.dwPassNum, bNetwork);
  std::memcpy(task.byPrnFileHeader, &h, sizeof task.byPrnFileHeader);
  p.nPassMode = static_cast<std::int32_t>(h.dwPassNum);
  p.dwRealPrintLeft = 0;
  p.dwRealPrintTop = 0;
  p.dwRealPrintRight = h.dwWidth;
  p.dwRealPrintBottom = h.dwHeight;

  const __POC_PRINT_PARAM& c = *m_pPrintParam;
  const tasklist::Tiles x = tasklist::TileCount(c.nHorizontalWidthLimit, h.dwXDpi, h.dwWidth);
  const tasklist::Tiles y = tasklist::TileCount(c.nVerticalWidthLimit, h.dwYDpi, h.dwHeight);
  p.nXPrintNum = x.count;
  p.dbXPrintNum = x.exact;
  p.nYPrintNum = y.count;
  p.dbYPrintNum = y.exact;
  p.nPrintNum = tasklist::SaturatingProduct(p.nXPrintNum, p.nYPrintNum);
  p.dbXPrintSpace = 0.0;
  p.dbYPrintSpace = 0.0;
  p.wWhiteInkType = c.wWhiteInkType;
  p.bWhiteInkBackPrint = c.bWhiteInkBackPrint;
  p.bWhiteInkAutoFill = c.bWhiteInkAutoFill;
  p.wWhiteInkRepeatCount = c.wWhiteInkRepeatCount;
  // Even a whole file starts in this state; the scheduler releases it once IsJobDataComplete finds
  // enough data.
  task.nTaskState = TASK_WAIT_RIP_DATA;
  return true;
}

// Takes over the record and lists it; must run on the UI thread. When the view is closing, the
// record is simply freed.
void CPrintTaskListForm::ListReceivedTask(std::unique_ptr<__PRINT_TASK_INFO> task, bool bNetwork) {
  if (m_bDestroying.load() != 0) return;
  // Named on the UI thread, where the count of added tasks lives.
  if (task->stTaskParam.byJobType != 0) CopyText(task->szTaskName, JobName(m_nRowsAdded));
  __PRINT_TASK_INFO* listed = task.get();
  m_arrPrintTasks.push_back(std::move(task));
  AddTaskRow(listed);
  if (m_pPrintList != nullptr)
    m_pPrintList->SetItemText(m_pPrintList->GetItemCount() - 1, 4, GetTaskStateText(listed->nTaskState));
  if (!bNetwork) return;
  // With queue printing the scheduler starts only the waiting task at this row, so at -1 the queue
  // would not begin.
  if (m_nFirstSelectedRow == -1) m_nFirstSelectedRow = 0;
  ShowPrintListTab();
}

// Lists the file at once, without waiting for its data. Failure is silent and leaves the list as
// it was.
void CPrintTaskListForm::AddReceivedFileTask(const std::string& strPath) {
  if (m_pPrintParam == nullptr) return;
  auto task = std::make_unique<__PRINT_TASK_INFO>();
  if (!MakeReceivedTask(strPath, 0, false, m_dwReceiveSerial, *task)) return;
  ListReceivedTask(std::move(task), false);
}

void CPrintTaskListForm::StartFileJobThread(const std::string& strPath) {
  StartSectionJobThread(strPath, false);
}

void CPrintTaskListForm::StartNetworkJobThread(const std::string& strPath) {
  StartSectionJobThread(strPath, true);
}

void CPrintTaskListForm::RequestAbortFileJob() { m_bAbortFileJob.store(1); }
void CPrintTaskListForm::RequestAbortNetworkJob() { m_bAbortNetworkJob.store(1); }

// Either abort flag ends the wait of both kinds of worker, and so does the closing of the view.
bool CPrintTaskListForm::IntakeAborted() const {
  return m_bAbortFileJob.load() != 0 || m_bAbortNetworkJob.load() != 0 || m_bDestroying.load() != 0;
}

void CPrintTaskListForm::StartSectionJobThread(const std::string& strPath, bool bNetwork) {
  if (strPath.empty() || m_pPrintParam == nullptr || m_bDestroying.load() != 0) return;
  std::lock_guard lock(m_IntakeMutex);
  // Workers that have ended are joined here, so the list holds only those still waiting.
  std::erase_if(m_IntakeWorkers, [](IntakeWorker& w) {
    // The flag is the last thing a worker sets, so this join has next to nothing to wait for.
    if (!w.done->load()) return false;
    w.thread.join();
    return true;
  });
  // Shared between the worker and its list entry, so the flag outlives whichever goes first and
  // keeps its address when the entries move.
  auto done = std::make_shared<std::atomic<bool>>(false);
  // Read on the caller's thread when the job is announced, so a serial that changes during the
  // wait does not reach this job.
  const std::uint32_t serial = m_dwReceiveSerial;
  m_IntakeWorkers.push_back({std::thread([this, strPath, bNetwork, serial, done] {
                               ReceiveSectionJob(strPath, bNetwork, serial);
                               done->store(true);
                             }),
                             done});
}

int CPrintTaskListForm::RunningIntakeWorkers() {
  std::lock_guard lock(m_IntakeMutex);
  return static_cast<int>(std::count_if(m_IntakeWorkers.begin(), m_IntakeWorkers.end(),
                                        [](const IntakeWorker& w) { return !w.done->load(); }));
}

// Asks the workers to stop and waits for them. The list is swapped out under the lock and joined
// outside it, so the mutex is not held during the wait; a worker notices the request at its next
// attempt, after at most one pause.
void CPrintTaskListForm::JoinIntakeWorkers() {
  m_bAbortFileJob.store(1);
  m_bAbortNetworkJob.store(1);
  std::vector<IntakeWorker> workers;
  {
    std::lock_guard lock(m_IntakeMutex);
    workers.swap(m_IntakeWorkers);
  }
  for (IntakeWorker& w : workers) w.thread.join();
}

// Runs on its own thread: waits for section 000 and its whole header, then hands the record to the UI
// thread. Each attempt is followed by a pause on the process clock; an abort flag ends the wait.
void CPrintTaskListForm::ReceiveSectionJob(const std::string& strPath, bool bNetwork,
                                           std::uint32_t dwSerial) {
  // Requests left from an earlier job must not end this one. The flags are shared by the workers,
  // whereas m_bDestroying is left alone and still ends the wait.
  m_bAbortFileJob.store(0);
  m_bAbortNetworkJob.store(0);
  const std::string section = prn::SectionFileName(strPath, 0);
  auto task = std::make_unique<__PRINT_TASK_INFO>();
  while (true) {
    if (IntakeAborted()) return;
    m_nIntakeAttempts.fetch_add(1);
    std::error_code ec;
    const bool exists = std::filesystem::is_regular_file(section, ec);
    const std::uintmax_t size = exists ? std::filesystem::file_size(section, ec) : 0;
    // file_size returns the largest value on failure, so the size may be used only when no error
    // was reported.
    if (exists && !ec) {
      std::uint8_t magic[4] = {};
      if (size >= 4) {
        std::ifstream in(section, std::ios::binary);
        in.read(reinterpret_cast<char*>(magic), 4);
      }
      if (size < 4 && !bNetwork) return;  // a mailslot job's section without its first word: no task
      if (size >= 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, magic, 4);
        // The first word tells the dialect and so the header length. A shorter file is still being
        // written, and the loop tries again instead of reading half a header.
        const std::uint32_t need = prn::HeaderSize(prn::DialectOf(word));
        if (size >= need) {
          // Type 3 marks a network job and type 1 a mailslot job. A record that cannot be built
          // ends the worker without another attempt.
          if (!MakeReceivedTask(strPath, bNetwork ? 3 : 1, bNetwork, dwSerial, *task)) return;
          break;
        }
      }
    }
    platform::clock::Sleep(kIntakeRetryMs);
  }
  m_bAbortFileJob.store(0);
  m_bAbortNetworkJob.store(0);
  // The lists belong to the UI thread: the record is listed there (unless the view is gone by then).
  std::shared_ptr<__PRINT_TASK_INFO> ready(task.release());
  Post([this, ready, bNetwork] { ListReceivedTask(std::make_unique<__PRINT_TASK_INFO>(*ready), bNetwork); });
}
