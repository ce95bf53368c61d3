// CPrintTaskListForm: the scheduler. Every 500 ms it compares each print-list task with the printer
// status, moves the tasks on, starts the next waiting one, follows repeat copies and cycle prints and
// copies finished tasks into the history; every 5000 ms it deletes the section files of one removed
// received job. It never waits: the print-drive object reports only through the status.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>

#include "common/poc_print_param.h"
#include "common/prn_header.h"
#include "drive/corvane_poc.h"
#include "drive/printer_codes.h"
#include "mainapp/tasklist/print_task_list_form.h"
#include "mainapp/tasklist/task_file.h"
#include "mainapp/views/main_views.h"
#include "ui/application.h"

namespace {

// Types 1 to 3 arrive as section files and are removed from the list when their printing ends. A
// received whole file has type 0 and is treated like a task the user added.
bool ReceivedJob(const __PRINT_TASK_INFO& t) {
  return t.stTaskParam.byJobType >= 1 && t.stTaskParam.byJobType <= 3;
}

// A task the print-drive object is still working on, or whose end the tick has not yet taken over.
bool Busy(__TASK_STATE s) {
  return s == TASK_PRINTING || s == TASK_DONE || s == TASK_PAUSED || s == TASK_CANCELLED ||
         s == TASK_REPEAT || s == TASK_CYCLE;
}

// The factors come straight from a file header. A wrapped product could make the expected amount
// small and a job seem complete too early, so an overflow gives the largest value instead.
std::uint64_t SaturatingMul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

// The job's progress as the print-drive library's job threads keep it.
float JobProgress(__POC_PRINT_PARAM& c) { return std::atomic_ref<float>(c.fPrintProgress).load(); }

// "<name>~section<digits>.emp" of the job's file name, and nothing that merely starts like it.
bool IsSectionFileOf(const std::string& fileName, const std::string& jobName) {
  const std::string prefix = jobName + "~section";
  const std::string suffix = ".emp";
  // Demanding more than prefix and suffix together ensures at least one character between them and
  // keeps the length below from going negative. For the job "a.prn", "a.prn~section012.emp" leaves
  // "012" and matches, while "a.prn~section1x.emp" does not.
  if (fileName.size() <= prefix.size() + suffix.size() || !fileName.starts_with(prefix) ||
      !fileName.ends_with(suffix))
    return false;
  const auto digits = std::string_view(fileName).substr(prefix.size(), fileName.size() - prefix.size() - 4);
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The size of the error history is noted before the job starts, because an error may be posted at
// once. TickTask compares it later to tell a failed job from one that ended quietly.
int CPrintTaskListForm::PrintTaskImage(__PRINT_TASK_INFO* pTask) {
  if (m_pPoc != nullptr) m_nErrorsAtJobStart = m_pPoc->POCGetErrorHistorySize();
  return StartPrintJob(pTask);
}

// Returns 0 without a drive object; StartWaitingTask takes 1 as started and anything else as a
// failure.
int CPrintTaskListForm::StartPrintJob(__PRINT_TASK_INFO* pTask) {
  return m_pPoc != nullptr ? m_pPoc->POCPrintImage(pTask) : 0;
}

void CPrintTaskListForm::RunTaskStateMachine() {
  // The lists belong to the UI thread: a tick asked from elsewhere (the reconnection thread) is posted.
  if (ui::Application* app = ui::Application::Current(); app != nullptr && !app->IsUiThread()) {
    Post([this] { RunTaskStateMachineOnUiThread(); });
    return;
  }
  RunTaskStateMachineOnUiThread();
}

// One tick: goes through the list in order, then sets cycle printing from the sum of the copies
// still open. The sum is used on station machines only; on others it stays 0 and cycle printing is
// switched off.
void CPrintTaskListForm::RunTaskStateMachineOnUiThread() {
  if (m_pPoc == nullptr || m_pPrintParam == nullptr) return;
  if (m_nSelectHoldOff > 0) --m_nSelectHoldOff;
  const bool stations = tasklist::IsStationMachine(m_pPrintParam->nSpecialPrinterType);
  std::int64_t cycleSum = 0;
  // The size is read anew each round, as TickTask may remove the task at i and step i back.
  for (int i = 0; i < static_cast<int>(m_arrPrintTasks.size()); ++i) {
    // False ends the whole tick, including the cycle print setting below; the remaining tasks wait
    // for the next one.
    if (!TickTask(i)) return;
    // After the removal of row 0 the index is -1, so it is checked again before use.
    if (stations && i >= 0 && i < static_cast<int>(m_arrPrintTasks.size()) && m_arrPrintTasks[i]) {
      const __TASK_PARAM_TO_PRINT& p = m_arrPrintTasks[i]->stTaskParam;
      // Copies still to do, the current one included: 3 copies at the first give 3 + 1 - 1 = 3 and
      // switch cycle printing on. One task with a single copy gives 1 and leaves it off, but two
      // such tasks add up to 2.
      cycleSum += static_cast<std::int64_t>(p.dwCyclePrintPrintCopys) + 1 - p.dwCyclePrintCurPrintTimes;
    }
  }
  m_pPoc->POCSetCyclePrint(cycleSum > 1 ? 1 : 0);
}

// Called after a failure, so that the queue does not run on into the same trouble; the tasks then
// have to be started again.
void CPrintTaskListForm::SendWaitingTasksBack(const __PRINT_TASK_INFO* pExcept) {
  for (auto& t : m_arrPrintTasks)
    if (t && t.get() != pExcept && t->nTaskState == TASK_WAITING) t->nTaskState = TASK_READY;
}

// Moves one task on by its own state and the printer status. The index is a reference because a
// removal steps it back, and the result is false when the rest of the tick must be dropped.
bool CPrintTaskListForm::TickTask(int& i) {
  __PRINT_TASK_INFO* task = m_arrPrintTasks[i].get();
  if (task == nullptr) return true;
  __TASK_PARAM_TO_PRINT& p = task->stTaskParam;
  __POC_PRINT_PARAM& c = *m_pPrintParam;
  // Read for each task and not once per tick, because handling an earlier task can change the
  // status.
  const std::uint32_t status = m_pPoc->POCGetPrinterStatus();
  // The scheduler keeps its hands off the views while the operator has just picked a row.
  auto show = [&](__PRINT_TASK_INFO* t) {
    if (m_nSelectHoldOff > 0) return;
    if (m_pImageView != nullptr) m_pImageView->SetTask(t, 0);
    if (m_pStatusView != nullptr) m_pStatusView->SetTask(t);
  };
  // The record is gone after this, so task and p must not be used again. Stepping i back lets the
  // loop's increment land on the task that moved into the gap.
  auto remove = [&](int bDeleteFile) {
    RemoveTaskAt(i, bDeleteFile);
    --i;
  };
  // The history copy is made after the error state is set and before the progress is cleared, so
  // the entry shows the error and how far the job got.
  auto fail = [&] {
    task->nTaskState = TASK_ERROR;
    AddTaskToHistory(i);
    task->fPrintProgress = 0;
    SendWaitingTasksBack(task);
  };

  switch (task->nTaskState) {
    case TASK_READY:
      task->fPrintProgress = 0;
      return true;

    case TASK_PRINTING:
      task->fPrintProgress = JobProgress(c);
      switch (status) {
        case PRINTER_STATUS_READY:
          // A job that failed and parked within one tick shows only its end: the code it posted tells
          // it from a cancel.
          if (m_pPoc->POCGetErrorHistorySize() != m_nErrorsAtJobStart) {
            fail();
            break;
          }
          // The printer is ready again and no new error was posted, so the job has simply ended.
          // The task can be started once more, unless it was a received job, which leaves the
          // list.
          task->nTaskState = TASK_READY;
          if (ReceivedJob(*task)) {
            remove(c.bDeletePrnAfterTaskFinish);
            return false;
          }
          break;
        case PRINTER_STATUS_X_REPOSITION:
          if (ReceivedJob(*task)) {
            remove(c.bDeletePrnAfterTaskFinish);
            return false;
          }
          break;
        case PRINTER_STATUS_PAUSED:
          task->nTaskState = TASK_PAUSED;
          break;
        case PRINTER_STATUS_CANCEL:
          task->nTaskState = TASK_CANCELLED;
          break;
        case PRINTER_STATUS_ERROR_STOP:
          fail();
          break;
        case PRINTER_STATUS_JOB_DONE:
          // No further tile counts arrive after the end, so the full number is entered; a task
          // whose tiles were not worked out keeps its count.
          if (p.nXPrintNum > 0) p.nPrintDoneNum = p.nPrintNum;
          if (p.dwCyclePrintPrintCopys > 1) ++p.dwCyclePrintCurPrintTimes;
          task->nTaskState = TASK_DONE;
          // Acknowledges the end. TASK_DONE waits for the status to move off JOB_DONE, so without
          // this the task would stay there.
          m_pPoc->POCSetPrinterStatus(PRINTER_STATUS_JOB_DONE_SEEN);
          break;
        case PRINTER_STATUS_COPY_DONE:
          // Next copy of the same task: the tile count starts over and the job is sent again,
          // while the state stays printing.
          p.nPrintDoneNum = 0;
          ++p.nReCurPrintTimes;
          PrintTaskImage(task);
          break;
        case PRINTER_STATUS_PAGE_DONE: {
          p.nPrintDoneNum = 0;
          // Cycle printing hands over to the next task after each page. With 2 copies the counter
          // goes from 1 to 2, which is not above 2, and after the second page to 3, which puts the
          // task into the history.
          ++p.dwCyclePrintCurPrintTimes;
          p.nReCurPrintTimes = 1;
          task->nTaskState = TASK_READY;
          if (p.dwCyclePrintCurPrintTimes > p.dwCyclePrintPrintCopys) AddTaskToHistory(i);
          const int count = static_cast<int>(m_arrPrintTasks.size());
          // The last task is followed by the first, and a single task by itself: (0 + 1) % 1 is 0.
          // That is why this task is set to ready before the next is set to printing.
          __PRINT_TASK_INFO* next = m_arrPrintTasks[(i + 1) % count].get();
          if (next != nullptr) {
            next->nTaskState = TASK_PRINTING;
            next->tmStartPrintTime = tasklist::NowSeconds();
            // Counters are given a start value only the first time round; later rounds must keep
            // them, or the cycle would not end.
            if (next->stTaskParam.nReCurPrintTimes < 1) next->stTaskParam.nReCurPrintTimes = 1;
            if (next->stTaskParam.dwCyclePrintCurPrintTimes == 0)
              next->stTaskParam.dwCyclePrintCurPrintTimes = 1;
            PrintTaskImage(next);
          }
          break;
        }
        default:
          break;
      }
      task->tsPrintTime = tasklist::NowSeconds() - task->tmStartPrintTime;
      show(task);
      return true;

    case TASK_DONE:
      task->fPrintProgress = 100;
      show(task);
      // The end has not been acknowledged yet; the steps below must run once, so they wait.
      if (status == PRINTER_STATUS_JOB_DONE) return true;
      // The history entry is a copy and has to be made before the task may be removed below.
      AddTaskToHistory(i);
      // The view drops its pointer first, since the record it shows may be deleted a few lines on.
      if (m_pImageView != nullptr) m_pImageView->SetTask(nullptr, 0);
      if (c.bSeamlessEclosionEnable || !c.bDeletePrnAfterTaskFinish) {
        task->nTaskState = TASK_READY;
      } else {
        remove(0);  // the print file stays, for the history entry
      }
      if (c.bQueuePrintEnable) {
        if (m_pPrintList != nullptr && m_pPrintList->GetSelectedCount() == 0) m_nFirstSelectedRow = 0;
        // Keeps the queue going: paused tasks go back to printing and idle ones start waiting. A
        // finished task that was kept above is ready by now, so it joins the queue again.
        for (auto& t : m_arrPrintTasks) {
          if (!t) continue;
          if (t->nTaskState == TASK_PAUSED)
            t->nTaskState = TASK_PRINTING;
          else if (t->nTaskState == TASK_READY || t->nTaskState == TASK_ERROR ||
                   t->nTaskState == TASK_WAIT_RIP_DATA)
            t->nTaskState = TASK_WAITING;
        }
      }
      return true;

    case TASK_PAUSED:
      task->fPrintProgress = JobProgress(c);
      switch (status) {
        case PRINTER_STATUS_PRINTING:
          task->nTaskState = TASK_PRINTING;
          break;
        case PRINTER_STATUS_ERROR_STOP:
          AddTaskToHistory(i);
          task->fPrintProgress = 0;
          SendWaitingTasksBack(task);
          task->nTaskState = TASK_ERROR;
          break;
        case PRINTER_STATUS_CANCEL:
          task->nTaskState = TASK_CANCELLED;
          break;
        case PRINTER_STATUS_JOB_DONE:
          if (p.nXPrintNum > 0) p.nPrintDoneNum = p.nPrintNum;
          task->nTaskState = TASK_DONE;
          m_pPoc->POCSetPrinterStatus(PRINTER_STATUS_JOB_DONE_SEEN);
          break;
        case PRINTER_STATUS_COPY_DONE:
          // The next copy is started although the task counts as paused; it returns to printing
          // when the status says so.
          ++p.nReCurPrintTimes;
          PrintTaskImage(task);
          break;
        case PRINTER_STATUS_PAGE_DONE:
          ++p.dwCyclePrintCurPrintTimes;
          PrintTaskImage(task);
          break;
        default:
          break;
      }
      return true;

    case TASK_CANCELLED: {
      task->fPrintProgress = 100;
      p.nPrintDoneNum = m_pPoc->POCGetPrintDoneNum();
      if (m_pImageView != nullptr) m_pImageView->SetTask(task, 0);
      if (m_pSetView != nullptr) m_pSetView->SelectTask(task, i, m_nShownList);
      if (m_pStatusView != nullptr) m_pStatusView->SetTask(task);
      if (status == PRINTER_STATUS_JOB_DONE) return true;
      // Copied once, as the task leaves the cancelled state: a status 6 that lasts several ticks must
      // not put the same task into the history once per tick.
      if (p.nPrintDoneNum > 0) AddTaskToHistory(i);
      // A cancel after the last tile starts from the beginning next time: 6 of 6 becomes 0, while
      // 4 of 6 stays 4. This follows the history copy, which keeps the true count.
      if (p.nPrintDoneNum == p.nPrintNum) p.nPrintDoneNum = 0;
      task->fPrintProgress = 0;
      // A cancel stops the queue as well: every task goes back to ready except those whose data is
      // still arriving, which must go on waiting for it.
      for (auto& t : m_arrPrintTasks)
        if (t && t->nTaskState != TASK_WAIT_RIP_DATA) t->nTaskState = TASK_READY;
      // Comes last, because the removal changes the array and ends the life of the record used
      // above.
      if (ReceivedJob(*task)) remove(c.bDeletePrnAfterTaskFinish);
      return true;
    }

    case TASK_WAITING:
      // In a queue only the task at the chosen row may start the search; otherwise any waiting
      // task does.
      if (c.bQueuePrintEnable && m_nFirstSelectedRow != i) return true;
      m_pPoc->POCSetIsGetPrintDoneNum(0);
      task->fPrintProgress = 0;
      // Searches the list itself, so the task it starts need not be this one.
      StartWaitingTask();
      return true;

    case TASK_ERROR:
      // A failed received job leaves the list one tick after its error; other tasks stay so that
      // they can be tried again.
      if (ReceivedJob(*task)) remove(c.bDeletePrnAfterTaskFinish);
      return true;

    case TASK_WAIT_RIP_DATA: {
      float percent = 0;
      const int complete = IsJobDataComplete(i, &percent);
      // With automatic printing a task may start on part of its data. The percentage is cut to a
      // whole number, so 49.9 does not reach a limit of 50. Without it the task becomes ready only
      // when complete, and the operator starts it.
      if (c.bAutoRIPPrintTask) {
        if (complete || static_cast<std::int64_t>(percent) >= c.nRipDataPercentNeedToPrint)
          task->nTaskState = TASK_WAITING;
      } else if (complete) {
        task->nTaskState = TASK_READY;
      }
      return true;
    }

    default:
      return true;
  }
}

// Starts at most one task, and only if no other is in work. A waiting task of a special print type
// goes first, then the chosen row in a queue, or else the first waiting task.
void CPrintTaskListForm::StartWaitingTask() {
  if (m_pPoc == nullptr || m_pPrintParam == nullptr) return;
  const std::uint32_t status = m_pPoc->POCGetPrinterStatus();
  if (status != PRINTER_STATUS_READY && status != PRINTER_STATUS_PAGE_DONE) return;
  for (const auto& t : m_arrPrintTasks)
    if (t && Busy(t->nTaskState)) return;

  const int count = static_cast<int>(m_arrPrintTasks.size());
  int chosen = -1;
  for (int i = 0; i < count && chosen < 0; ++i) {
    const auto& t = m_arrPrintTasks[i];
    if (t && t->nTaskState == TASK_WAITING && t->stTaskParam.ptdPrintType != PRINT_TYPE_NORMAL) chosen = i;
  }
  if (chosen < 0 && m_pPrintParam->bQueuePrintEnable) {
    const int at = m_nFirstSelectedRow;
    if (at >= 0 && at < count) {
      // The chosen row is used up whether or not its task is waiting; later picks begin at the top
      // of the list.
      m_nFirstSelectedRow = 0;
      if (m_arrPrintTasks[at] && m_arrPrintTasks[at]->nTaskState == TASK_WAITING) chosen = at;
    }
  } else if (chosen < 0) {
    for (int i = 0; i < count && chosen < 0; ++i)
      if (m_arrPrintTasks[i] && m_arrPrintTasks[i]->nTaskState == TASK_WAITING) chosen = i;
  }
  if (chosen < 0) return;

  __PRINT_TASK_INFO* task = m_arrPrintTasks[chosen].get();
  // Shown once it is printing: while the operator's pick of a row holds the ticks' refresh off, the
  // views would otherwise keep the waiting state it leaves.
  task->nTaskState = TASK_PRINTING;
  task->tmStartPrintTime = tasklist::NowSeconds();
  ShowTaskInViews(task, chosen, 0);
  // The progress is shared by all jobs, so it is cleared before the start; the next tick would
  // otherwise show the value of the job before.
  std::atomic_ref<float>(m_pPrintParam->fPrintProgress).store(0);
  // Copies and cycles count from 1, the number being the one now in print.
  task->stTaskParam.nReCurPrintTimes = 1;
  task->stTaskParam.dwCyclePrintCurPrintTimes = 1;
  if (PrintTaskImage(task) == 1) return;
  // The reason is the print-drive object's last error, which the main window shows.
  task->nTaskState = TASK_ERROR;
  task->fPrintProgress = 0;
  if (m_pStatusView != nullptr) m_pStatusView->SetTask(task);
  SendWaitingTasksBack(task);
}

void CPrintTaskListForm::AddTaskToHistory(int nIndex) {
  if (nIndex < 0 || nIndex >= static_cast<int>(m_arrPrintTasks.size()) || !m_arrPrintTasks[nIndex]) return;
  // A copy, so the entry keeps its values when the task is printed again or removed.
  m_arrHistoryTasks.push_back(std::make_unique<__PRINT_TASK_INFO>(*m_arrPrintTasks[nIndex]));
  AddHistoryRow(m_arrHistoryTasks.back().get(), HISTORY_ROW_FINISHED);
  SaveHistory();
}

// Compares the data that has arrived with what the header promises. An index without a task and an
// unknown job type count as complete, so that nothing waits for them; the percentage is then left
// as the caller set it.
int CPrintTaskListForm::IsJobDataComplete(int nIndex, float* pfPercent) {
  if (nIndex < 0 || nIndex >= static_cast<int>(m_arrPrintTasks.size()) || !m_arrPrintTasks[nIndex]) return 1;
  const __PRINT_TASK_INFO& task = *m_arrPrintTasks[nIndex];
  const _VUNT_Prn_Image_Info h = tasklist::HeaderOf(task);
  const std::uint64_t row = SaturatingMul(h.dwColorNum, h.dwBytesPerLine);
  // Lines times colours times bytes per line: 2560 lines of 4 colours at 1000 bytes expect
  // 10,240,000 bytes.
  const std::uint64_t expected = SaturatingMul(h.dwHeight, row);
  const std::string path = task.stTaskParam.szPrnFilePath;

  std::uint64_t amount = 0;
  switch (task.stTaskParam.byJobType) {
    case 0: {
      std::error_code ec;
      const auto size = std::filesystem::file_size(path, ec);
      amount = ec ? 0 : size;
      break;
    }
    case 1:
    case 2:
    case 3: {
      const std::uint64_t perSection = SaturatingMul(task.stTaskParam.dwLinePerBlock, row);
      std::error_code ec;
      // Counts sections from 0 up to the first gap, each as a full one whatever its size. In the
      // example above a section of 256 lines stands for 1,024,000 bytes, so three of them make 30
      // percent.
      for (int k = 0; amount < expected && std::filesystem::exists(prn::SectionFileName(path, k), ec); ++k) {
        amount = amount > std::numeric_limits<std::uint64_t>::max() - perSection
                     ? std::numeric_limits<std::uint64_t>::max()
                     : amount + perSection;
      }
      break;
    }
    default:
      return 1;
  }
  // A header that promises no data at all is complete: there is nothing to wait for.
  if (expected == 0) {
    if (pfPercent != nullptr) *pfPercent = 100.0f;
    return 1;
  }
  // May exceed 100, as the last section counts as full: an image of 300 lines in two sections
  // counts 512 lines, about 171 percent.
  if (pfPercent != nullptr)
    *pfPercent = static_cast<float>(static_cast<double>(amount) / static_cast<double>(expected) * 100.0);
  return amount >= expected ? 1 : 0;
}

void CPrintTaskListForm::RefreshProgress() {
  if (m_pPrintList == nullptr || m_pPoc == nullptr) return;
  // Rows and tasks may differ in number for a moment, so the smaller count bounds the loop.
  const int rows = std::min(m_pPrintList->GetItemCount(), static_cast<int>(m_arrPrintTasks.size()));
  for (int r = 0; r < rows; ++r) {
    if (!m_arrPrintTasks[r]) continue;
    __PRINT_TASK_INFO& task = *m_arrPrintTasks[r];
    __TASK_PARAM_TO_PRINT& p = task.stTaskParam;
    const std::string state = GetTaskStateText(task.nTaskState);
    // Texts are set only when they differ, which spares the list needless updates at each refresh.
    if (m_pPrintList->GetItemText(r, 4) != state) m_pPrintList->SetItemText(r, 4, state);
    if (task.nTaskState == TASK_PRINTING && m_pPoc->POCUpdataPropertyPage() != 0) {
      p.nPropertyPage = m_pPoc->POCGetPropertyPage();
      if (m_pSetView != nullptr) m_pSetView->SelectTask(&task, r, m_nShownList);
    }
    // The drive object knows one running job, so its count goes to tasks in these states; ready
    // and waiting tasks keep their own.
    switch (task.nTaskState) {
      case TASK_PRINTING:
      case TASK_DONE:
      case TASK_PAUSED:
      case TASK_CANCELLED:
      case TASK_ERROR:
        p.nPrintDoneNum = m_pPoc->POCGetPrintDoneNum();
        break;
      default:
        break;
    }
    const std::string copies = tasklist::CopiesColumnText(p);
    if (m_pPrintList->GetItemText(r, 7) != copies) m_pPrintList->SetItemText(r, 7, copies);
  }
}

// Handles one job per call, and only while the printer is ready, so that deleting files does not
// compete with a print.
void CPrintTaskListForm::CleanUpFinishedJobSections() {
  if (m_arrFinishedJobs.empty() || m_pPoc == nullptr || m_pPoc->POCGetPrinterStatus() != PRINTER_STATUS_READY)
    return;
  const std::filesystem::path job = m_arrFinishedJobs.front();
  // Taken off the list before the files are deleted, so a job whose files cannot be removed is not
  // tried again.
  m_arrFinishedJobs.erase(m_arrFinishedJobs.begin());
  const std::string name = job.filename().string();
  std::error_code ec;
  // A bare file name has no parent path, and an empty folder could not be listed, so the current
  // folder is used.
  const std::filesystem::path folder = job.has_parent_path() ? job.parent_path() : ".";
  // The listing has its own error code, apart from those used for each file: a file that cannot be
  // examined or removed is passed over, while a failure of the listing itself ends the loop.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!it->is_regular_file(kind) || !IsSectionFileOf(it->path().filename().string(), name)) continue;
    std::error_code gone;
    std::filesystem::remove(it->path(), gone);
  }
}
