// The thread launchers and entry routines of the job pipeline and of the motion threads. Every thread
// is one of the object's thread owner (joined before the object goes, reaped once ended); the job
// threads are followed through their exit flags, which the launcher clears before the thread exists
// so that no job start can slip in between a launch and the thread's own first step.
#include "common/log_client.h"
#include "drive/corvane_poc.h"

// The result says only whether the thread was launched, not how its work went. A null flag is for
// threads whose end is followed in some other way or not at all.
bool CCorvanePoc::StartThreadEntry(const char* szName, ThreadEntryRoutine entry,
                                   std::atomic<std::int32_t>* pExitFlag) {
  // Cleared after the launch instead, a thread that ends quickly could set its flag first and have
  // it wiped, and would then look as if it ran forever.
  if (pExitFlag != nullptr) pExitFlag->store(0);
  // The lambda holds the bare object pointer, so the object must outlive the thread. The routine's
  // return value is dropped.
  if (m_ThreadOwner.Start(szName, [this, entry] { entry(this); })) return true;
  // Without a thread nobody else would raise the flag again, and whoever waits for the thread's
  // end would wait forever.
  if (pExitFlag != nullptr) pExitFlag->store(1);
  PocLog(LOG_LEVEL_ERROR, "%s: no thread started", szName);
  return false;
}

// The busy flag drops only after the whole move has returned, so a waiter that sees 0 knows the
// body is done. Nothing here raises the flag; that has to happen before the launch, or a quick
// thread's 0 could be overwritten.
unsigned CCorvanePoc::ThreadEntryYRepositionBeforePrint(void* pParam) {
  auto* poc = static_cast<CCorvanePoc*>(pParam);
  poc->DoThreadYRepositionBeforePrint();
  poc->m_bYRepositionBeforePrintBusy.store(0);
  return 0;
}

// A routine of its own because the positioning body takes an argument, fixed here to 1.
unsigned CCorvanePoc::ThreadEntryYPositioning(void* pParam) {
  static_cast<CCorvanePoc*>(pParam)->DoThreadYPositioning(1);
  return 0;
}

// The thread runs a method of the socket member, not of this object, and lasts as long as that
// accept call does.
unsigned CCorvanePoc::ThreadEntrySocketCommunication(void* pParam) {
  static_cast<CCorvanePoc*>(pParam)->m_SocketCommunication.CSCServerAccept();
  return 0;
}

// ----- Job threads.

void CCorvanePoc::CreateThreadNormalPrintReadDataProcess() {
  // The launch result is dropped here and in the other job launchers. A failed start shows only in
  // the log and in the exit flag, which then reads as if the thread had ended.
  StartThreadEntry("DoThreadNormalPrintReadDataProcess",
                   &ThreadEntry<&CCorvanePoc::DoThreadNormalPrintReadDataProcess>,
                   &m_bIsEndReadDataProcessThread);
}

// Shares its exit flag with the plain read thread, so only one of the two may run at a time; with
// both, the first to end would report the end of the other too.
void CCorvanePoc::CreateThreadNormalPrintReadDataProcess_OffNozzle() {
  StartThreadEntry("DoThreadNormalPrintReadDataProcess_OffNozzle",
                   &ThreadEntry<&CCorvanePoc::DoThreadNormalPrintReadDataProcess_OffNozzle>,
                   &m_bIsEndReadDataProcessThread);
}

// This exit flag is shared by all the process thread variants: off-nozzle, decrypting, 17, 18,
// test and bidirectional. A job may launch just one of them, and whoever waits for the process
// side need not know which.
void CCorvanePoc::CreateThreadNormalPrintDataProcess() {
  StartThreadEntry("DoThreadNormalPrintDataProcess",
                   &ThreadEntry<&CCorvanePoc::DoThreadNormalPrintDataProcess>, &m_bIsEndDataProcessThread);
}

void CCorvanePoc::CreateThreadNormalPrintDataProcess_OffNozzle() {
  StartThreadEntry("DoThreadNormalPrintDataProcess_OffNozzle",
                   &ThreadEntry<&CCorvanePoc::DoThreadNormalPrintDataProcess_OffNozzle>,
                   &m_bIsEndDataProcessThread);
}

// Shares its exit flag with the write thread of the 17 variant, so the two exclude each other.
void CCorvanePoc::CreateThreadNormalPrintWriteData() {
  StartThreadEntry("DoThreadNormalPrintWriteData", &ThreadEntry<&CCorvanePoc::DoThreadNormalPrintWriteData>,
                   &m_bIsEndWriteDataThread);
}

// The test and bidirectional action threads report through this same flag, so only one action
// thread can be followed at a time.
void CCorvanePoc::CreateThreadNormalPrintActionProcess() {
  StartThreadEntry("DoThreadNormalPrintActionProcess",
                   &ThreadEntry<&CCorvanePoc::DoThreadNormalPrintActionProcess>,
                   &m_bIsEndActionProcessThread);
}

// Takes the place of the plain process thread and does not run beside it, as the common exit flag
// shows.
void CCorvanePoc::CreateThreadNormalDecryptPrintDataProcess() {
  StartThreadEntry("DoThreadNormalDecryptPrintDataProcess",
                   &ThreadEntry<&CCorvanePoc::DoThreadNormalDecryptPrintDataProcess>,
                   &m_bIsEndDataProcessThread);
}

void CCorvanePoc::CreateThreadNormalPrintDataProcess_18() {
  StartThreadEntry("DoThreadNormalPrintDataProcess_18",
                   &ThreadEntry<&CCorvanePoc::DoThreadNormalPrintDataProcess_18>, &m_bIsEndDataProcessThread);
}

void CCorvanePoc::CreateThreadNormalPrintDataProcess_17() {
  StartThreadEntry("DoThreadNormalPrintDataProcess_17",
                   &ThreadEntry<&CCorvanePoc::DoThreadNormalPrintDataProcess_17>, &m_bIsEndDataProcessThread);
}

// The thread's name in the log has no underscore before the 17, unlike the name of this launcher.
void CCorvanePoc::CreateThreadNormalPrintWriteData_17() {
  StartThreadEntry("DoThreadNormalPrintWriteData17",
                   &ThreadEntry<&CCorvanePoc::DoThreadNormalPrintWriteData17>, &m_bIsEndWriteDataThread);
}

// The third argument is not an exit flag here but the file-opened flag, which the launch sets to 0
// before the thread exists.
void CCorvanePoc::CreateThreadRotatePRNData_17() {
  // The copy is not ready from the launch on, so the read thread never takes an earlier job's flag.
  StartThreadEntry("DoThreadRotatePRNData_17", &ThreadEntry<&CCorvanePoc::DoThreadRotatePRNData_17>,
                   &bPrintFileOpened);
}

// A test print needs no read thread flag of its own here: its process and action launchers use the
// same two flags as a normal job, so the two kinds of job must not overlap.
void CCorvanePoc::CreateThreadTestPrintDataProcess() {
  StartThreadEntry("DoThreadTestPrintDataProcess", &ThreadEntry<&CCorvanePoc::DoThreadTestPrintDataProcess>,
                   &m_bIsEndDataProcessThread);
}

void CCorvanePoc::CreateThreadTestPrintActionProcess() {
  StartThreadEntry("DoThreadTestPrintActionProcess",
                   &ThreadEntry<&CCorvanePoc::DoThreadTestPrintActionProcess>, &m_bIsEndActionProcessThread);
}

// The bidirectional pair also reuses the normal job's process and action flags, so a wait for the
// end of those stages works unchanged.
void CCorvanePoc::CreateThreadBidirectionPrintDataProcess() {
  StartThreadEntry("DoThreadBidirectionPrintDataProcess",
                   &ThreadEntry<&CCorvanePoc::DoThreadBidirectionPrintDataProcess>,
                   &m_bIsEndDataProcessThread);
}

void CCorvanePoc::CreateThreadBidirectionPrintActionProcess() {
  StartThreadEntry("DoThreadBidirectionPrintActionProcess",
                   &ThreadEntry<&CCorvanePoc::DoThreadBidirectionPrintActionProcess>,
                   &m_bIsEndActionProcessThread);
}

// ----- Motion threads: their starters keep their own flags.

void CCorvanePoc::CreateThreadMovetoLeft() {
  // With no exit flag given, a failed start of this or the other plain move threads leaves only a
  // log line. A starter that raised a flag of its own beforehand gets no sign of the failure from
  // here.
  StartThreadEntry("DoThreadMovetoLeft", &ThreadEntry<&CCorvanePoc::DoThreadMovetoLeft>, nullptr);
}

void CCorvanePoc::CreateThreadMovetoRight() {
  StartThreadEntry("DoThreadMovetoRight", &ThreadEntry<&CCorvanePoc::DoThreadMovetoRight>, nullptr);
}

void CCorvanePoc::CreateThreadMovetoAhead() {
  StartThreadEntry("DoThreadMovetoAhead", &ThreadEntry<&CCorvanePoc::DoThreadMovetoAhead>, nullptr);
}

void CCorvanePoc::CreateThreadMovetoBackwards() {
  StartThreadEntry("DoThreadMovetoBackwards", &ThreadEntry<&CCorvanePoc::DoThreadMovetoBackwards>, nullptr);
}

// A thread body of its own, apart from the one CreateThreadMovetoAhead starts; the log names
// differ only in the Y.
void CCorvanePoc::CreateThreadYMovetoAhead() {
  StartThreadEntry("DoThreadYMovetoAhead", &ThreadEntry<&CCorvanePoc::DoThreadYMovetoAhead>, nullptr);
}

void CCorvanePoc::CreateThreadYMovetoBackwards() {
  StartThreadEntry("DoThreadYMovetoBackwards", &ThreadEntry<&CCorvanePoc::DoThreadYMovetoBackwards>, nullptr);
}

void CCorvanePoc::CreateThreadXReposition() {
  // The X, Y and Z repositioning threads start alike and share no flag here, so these launchers do
  // not keep them from running at the same time.
  StartThreadEntry("DoThreadXReposition", &ThreadEntry<&CCorvanePoc::DoThreadXReposition>, nullptr);
}

void CCorvanePoc::CreateThreadYReposition() {
  StartThreadEntry("DoThreadYReposition", &ThreadEntry<&CCorvanePoc::DoThreadYReposition>, nullptr);
}

void CCorvanePoc::CreateThreadZReposition() {
  StartThreadEntry("DoThreadZReposition", &ThreadEntry<&CCorvanePoc::DoThreadZReposition>, nullptr);
}

// The watchers' running flags are set by their starters; a watcher that never started is not running.
void CCorvanePoc::CreateYLimitSwitchCheck() {
  // The flag is touched only on failure. Once the thread has started, clearing it is no longer
  // this launcher's job, and doing so here would make a running watcher look stopped.
  if (!StartThreadEntry("DoThreadYLimitSwitchCheck", &ThreadEntry<&CCorvanePoc::DoThreadYLimitSwitchCheck>,
                        nullptr))
    m_bIsYLimitSwitchCheck.store(0);
}

void CCorvanePoc::CreateThreadLimitMovingYMotor() {
  if (!StartThreadEntry("DoThreadLimitMovingYMotor", &ThreadEntry<&CCorvanePoc::DoThreadLimitMovingYMotor>,
                        nullptr))
    m_bIsLimitMovingYMotor.store(0);
}

// The flag must be raised before this call: raised afterwards, it would undo the reset of a failed
// start and show a movement that never began.
void CCorvanePoc::CreateThreadZAxisMoveMent() {
  if (!StartThreadEntry("DoThreadZAxisMoveMent", &ThreadEntry<&CCorvanePoc::DoThreadZAxisMoveMent>, nullptr))
    m_bIsZAxisMoveMent.store(0);
}

// Else the next Z run would wait for a monitor that does not exist.
void CCorvanePoc::CreateThreadZMotoMonitor() {
  if (!StartThreadEntry("DoThreadZMotoMonitor", &ThreadEntry<&CCorvanePoc::DoThreadZMotoMonitor>, nullptr))
    m_bZMonitorRunning.store(0);
}

// Uses the hand-written entry, which lowers the busy flag when the body returns. The reset here
// covers only the case in which that entry never runs.
void CCorvanePoc::CreateThreadYRepositionBeforePrint() {
  if (!StartThreadEntry("DoThreadYRepositionBeforePrint", &ThreadEntryYRepositionBeforePrint, nullptr))
    m_bYRepositionBeforePrintBusy.store(0);
}

// Shares the busy flag with the launcher above, so a waiter sees either kind of repositioning
// through one flag. The two must not run together, or the first to end would clear the flag for
// both.
void CCorvanePoc::CreateThreadYRepositionBeforePrintAndSpecialAction() {
  if (!StartThreadEntry("DoThreadYRepositionBeforePrintAndSpecialAction",
                        &ThreadEntry<&CCorvanePoc::DoThreadYRepositionBeforePrintAndSpecialAction>, nullptr))
    m_bYRepositionBeforePrintBusy.store(0);
}

// A preparation thread that cannot start clears its busy flag, or the begin command would wait for it.
void CCorvanePoc::CreateThreadYPositioning() {
  // Goes through the entry that supplies the argument 1, not through the template the launcher
  // below uses.
  if (!StartThreadEntry("DoThreadYPositioning", &ThreadEntryYPositioning, nullptr))
    m_bYPositioningBusy.store(0);
}

// Both positioning launchers lower the same busy flag on failure, so just one of them may be under
// way at a time.
void CCorvanePoc::CreateThreadYPositioningAndSpecialAction() {
  if (!StartThreadEntry("DoThreadYPositioningAndSpecialAction",
                        &ThreadEntry<&CCorvanePoc::DoThreadYPositioningAndSpecialAction>, nullptr))
    m_bYPositioningBusy.store(0);
}

void CCorvanePoc::CreateThreadZPositioning() {
  if (!StartThreadEntry("DoThreadZPositioning", &ThreadEntry<&CCorvanePoc::DoThreadZPositioning>, nullptr))
    m_bIsZPositioning.store(0);
}

// Lowering the flag on failure keeps the return to the origin from looking as if it were still
// running.
void CCorvanePoc::CreateThreadXBackToOrigin() {
  if (!StartThreadEntry("DoThreadXBackToOrigin", &ThreadEntry<&CCorvanePoc::DoThreadXBackToOrigin>, nullptr))
    m_bXBackToOriginBusy.store(0);
}

// No flag is lowered on failure, so a caller that waits for the measurement cannot learn from here
// that it never started.
void CCorvanePoc::CreateThreadTestPaperWidth() {
  StartThreadEntry("DoThreadTestPaperWidth", &ThreadEntry<&CCorvanePoc::DoThreadTestPaperWidth>, nullptr);
}

// The log shows this thread under the name of the accept call, not under a DoThread name like the
// others.
void CCorvanePoc::CreateThreadSocketCommunication() {
  StartThreadEntry("CSCServerAccept", &ThreadEntrySocketCommunication, nullptr);
}
