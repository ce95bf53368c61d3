// The board command facade (drumlin_proc.h): construction, InitDevice, ConnectPrinter, destruction,
// the locked-slot pattern and the forwarding slots, and the library's factory. Print-data streaming is
// in drumlin_stream.cpp, the ink-pressure controller in drumlin_serial.cpp.
#include "board/drumlin/drumlin_proc.h"

#include <new>

#include "platform/clock.h"
#include "platform/dynamic_library.h"

namespace {

// Selector of the Z slots: the main board when the low 16 bits are non-zero (0x10000 is the head board).
bool OnMainBoard(int nSelector) { return (static_cast<std::uint32_t>(nSelector) & 0xFFFFu) != 0; }

// An object of an outside library of the program folder; null (and one log line) on any failure.
template <typename T>
std::unique_ptr<T> LoadOutsideObject(CLogClient* log, const char* dll, const char* factoryName,
                                     PFN_SetTransportLogger* setLogger = nullptr) {
  // The result carries the object, the library it came from and an error text, so one test covers
  // both a missing library and a failing factory.
  auto loaded = platform::LoadObject<T>(dll, factoryName);
  if (!loaded) {
    // The text from the loader is logged here because the callers in InitDevice see nothing but a
    // null pointer and return 0 without a word of their own.
    WriteLogF(log, LOG_LEVEL_ERROR, "InitDevice: %s", loaded.error.c_str());
    return nullptr;
  }
  // Callers that want no logger hook leave setLogger null, as the wave manager's load does. The
  // looked-up pointer is stored unchecked, so the users of m_pfnSetTransportLogger test it for
  // null before calling it.
  if (setLogger != nullptr)
    *setLogger = loaded.library.template Function<PFN_SetTransportLogger>(kTransportLoggerExport);
  // The object is a member of a local, which a return does not move by itself; without std::move
  // the unique_ptr would have to be copied, and that does not compile.
  return std::move(loaded.object);
}

}  // namespace

// Construction sets up logging and nothing else, so the first failure in InitDevice can already be
// logged. The board objects and outside libraries stay null until InitDevice, and the slots return
// 0 while their object is missing.
CDrumlinProc::CDrumlinProc() {
  m_LogClient.SetEnable(LOG_ENABLE_ALL);
  m_LogClient.StartSender();
}

// Shutdown goes in four steps: a bounded wait for callers to leave, freeing the board side under
// m_csLock, freeing the serial object under m_csSerial, and a second bounded wait for callers that
// were queued. The two locks are taken one after the other and not nested, so this order cannot
// deadlock against a thread holding the other one.
CDrumlinProc::~CDrumlinProc() {
  for (int i = 0; i < drumlin::kDestructorWaits && m_nBusyCount.load() != 0; ++i)
    platform::clock::Sleep(drumlin::kDestructorWaitMs);
  {
    // A caller still inside a long transfer is between two steps or in one: the lock keeps the objects
    // alive until that step ends, and the steps after it find nothing and return 0.
    std::lock_guard lock(m_csLock);
    // The count is read once into busy, so the number in the log is the one that was tested even
    // if callers leave meanwhile.
    if (const int busy = m_nBusyCount.load(); busy != 0)
      WriteLogF(&m_LogClient, LOG_LEVEL_ERROR,
                "~CDrumlinProc: %d caller(s) still inside after %d waits; the board objects are freed anyway",
                busy, drumlin::kDestructorWaits);
    // The flag falls before the objects go, so it does not claim an open device while they are
    // being taken apart. OnTransport and OnWave test it together with their pointer.
    m_bDeviceOpen.store(false);
    m_pMainBoard.reset();
    m_pHeadBoard.reset();
    m_pFlash.reset();
    m_pWaveManager.reset();
    // The transport is freed after both boards, the flash object and the wave manager, because
    // InitDevice gave each of them its raw pointer. Keep it last when adding another object that
    // uses it.
    m_pTransport.reset();
    // The transport library was given the address of m_LogClient, a member of this object, and
    // must drop it before the member is destroyed. Doing so after the reset above leaves the
    // client in place for whatever the transport logs while it is being destroyed.
    if (m_pfnSetTransportLogger != nullptr) m_pfnSetTransportLogger(nullptr);
  }
  {
    // The serial object has a lock of its own, so it is freed in a separate scope once m_csLock
    // has been released.
    std::lock_guard lock(m_csSerial);
    m_pSerial.reset();
  }
  // Callers that queued for the lock leave at once now; the lock itself must outlive them.
  const std::uint32_t start = platform::clock::TickCount();
  // Callers woken by the released locks find null pointers, return 0 and lower the count. This
  // wait has the same total limit as the first one, kDestructorWaits times kDestructorWaitMs, but
  // polls every millisecond since such callers need little time.
  while (m_nBusyCount.load() != 0 &&
         platform::clock::Since(start) < drumlin::kDestructorWaits * drumlin::kDestructorWaitMs)
    platform::clock::Sleep(1);
}

// The pattern behind the main board slots: count the caller, take the lock, then run f on the
// object or return 0 when there is none. f runs with m_csLock held, so its whole board call is one
// unit to the other locked slots. m_bDeviceOpen is not consulted; the existence of the object is
// enough.
template <typename F>
int CDrumlinProc::OnMain(F&& f) {
  // The order of these two lines matters. The count rises before the lock is requested, so a
  // caller still queued is visible to the destructor. Locals are destroyed in reverse, so the
  // count falls after the mutex is unlocked, and a count of zero means that no counted caller
  // still touches the lock.
  BusyScope busy(m_nBusyCount);
  std::lock_guard lock(m_csLock);
  return m_pMainBoard ? f(*m_pMainBoard) : 0;
}

// Same pattern for the head board, under the same m_csLock, so main board and head board traffic
// exclude each other as well.
template <typename F>
int CDrumlinProc::OnHead(F&& f) {
  BusyScope busy(m_nBusyCount);
  std::lock_guard lock(m_csLock);
  return m_pHeadBoard ? f(*m_pHeadBoard) : 0;
}

// Same pattern for the flash object, for operations that fit in one lock. WriteFlash does not use
// it because it gives the lock back between its steps.
template <typename F>
int CDrumlinProc::OnFlash(F&& f) {
  BusyScope busy(m_nBusyCount);
  std::lock_guard lock(m_csLock);
  return m_pFlash ? f(*m_pFlash) : 0;
}

// The transport and the wave manager are used only once the board is open and bound.
template <typename F>
int CDrumlinProc::OnTransport(F&& f) {
  BusyScope busy(m_nBusyCount);
  std::lock_guard lock(m_csLock);
  // The conditional binds more loosely than &&, so this reads as (open and transport present) ?
  // call : 0. The flag matters because after a failed open the transport object exists but has no
  // board behind it.
  return m_bDeviceOpen.load() && m_pTransport ? f(*m_pTransport) : 0;
}

// As OnTransport: after a failed InitDevice the wave manager may be loaded but not yet bound to
// the transport and the flash object, and the flag keeps calls away from it until then.
template <typename F>
int CDrumlinProc::OnWave(F&& f) {
  BusyScope busy(m_nBusyCount);
  std::lock_guard lock(m_csLock);
  return m_bDeviceOpen.load() && m_pWaveManager ? f(*m_pWaveManager) : 0;
}

// Both callables are passed in, but one of them runs, under the lock its helper takes. Selector 1
// gives the main board and 0 the head board; 0x10001 masks to 1 and gives the main board too,
// since the high half is ignored.
template <typename M, typename H>
int CDrumlinProc::OnZBoard(int nOnMainBoard, M&& onMain, H&& onHead) {
  return OnMainBoard(nOnMainBoard) ? OnMain(std::forward<M>(onMain)) : OnHead(std::forward<H>(onHead));
}

// Builds the objects, loads the two outside libraries, opens the board and then ties everything
// together. The result is 0 on failure, whatever non-zero value OpenDevice gave on the call that
// succeeded, and 1 on later calls, so callers should test for non-zero and not for a particular
// value.
int CDrumlinProc::InitDevice(int /*nIgnored1*/, int /*nIgnored2*/, std::uint16_t wHeadType,
                             int nReadRegisterMode, int nCommunicationType) {
  // Called once at start-up, before other threads use the facade; a repeated call after a failure
  // tries the open again with what was already loaded.
  if (m_bDeviceOpen.load()) return 1;
  // The null tests keep what an earlier, failed call had already made. With std::nothrow a failed
  // allocation gives a null pointer, handled below as a plain 0, though an exception from a
  // constructor would still get out.
  if (!m_pMainBoard) m_pMainBoard.reset(new (std::nothrow) CMainBoardDefault());
  if (!m_pHeadBoard) m_pHeadBoard.reset(new (std::nothrow) CHeadBoardDefault());
  if (!m_pFlash) m_pFlash.reset(new (std::nothrow) CFlashDefault());
  if (!m_pMainBoard || !m_pHeadBoard || !m_pFlash) return 0;

  // Both loads are attempted before the common check below, so when both libraries are missing,
  // one call logs a line for each of them.
  if (!m_pWaveManager)
    m_pWaveManager = LoadOutsideObject<CWendrelManager>(&m_LogClient, "Wendrel.dll", kWendrelFactoryName);
  if (!m_pTransport) {
    // Of the two libraries, the transport's is the one asked for its logger hook, which arrives in
    // m_pfnSetTransportLogger as a side result of the load.
    m_pTransport = LoadOutsideObject<CKestrinInfaceVirtual>(&m_LogClient, "Kestrin.dll", kKestrinFactoryName,
                                                            &m_pfnSetTransportLogger);
    // The logger goes in before OpenDevice so that messages from the open itself can reach the
    // log. It is set just once per loaded transport, because a retry finds m_pTransport present
    // and skips this block.
    if (m_pTransport && m_pfnSetTransportLogger != nullptr) m_pfnSetTransportLogger(&m_LogClient);
  }
  if (!m_pWaveManager || !m_pTransport) return 0;

  // The transport is opened before any object is bound to it, so a failed open leaves the boards,
  // the flash object and the wave manager without a transport pointer from this call.
  const int opened = m_pTransport->OpenDevice(nReadRegisterMode, nCommunicationType);
  if (opened == 0) {
    WriteLogF(&m_LogClient, LOG_LEVEL_ERROR,
              "InitDevice: the board could not be opened (mode %d, communication %d)", nReadRegisterMode,
              nCommunicationType);
    // The loaded objects are kept for the next attempt. m_bDeviceOpen is still false, so the
    // transport and wave slots return 0 in the meantime.
    return 0;
  }
  // The boards get their logger before their transport, so they can already log when the transport
  // is set.
  m_pMainBoard->SetLogger(&m_LogClient);
  m_pHeadBoard->SetLogger(&m_LogClient);
  // These are raw pointers: m_pTransport keeps ownership, and replacing or freeing it while the
  // boards, the flash object or the wave manager live would leave them pointing at a dead object.
  m_pMainBoard->SetTransport(m_pTransport.get());
  m_pHeadBoard->SetTransport(m_pTransport.get(), wHeadType);
  m_pFlash->SetTransport(m_pTransport.get());
  // The wave manager receives the transport and the flash object together, which is why the flash
  // object gets its own transport in the line before.
  m_pWaveManager->Bind(m_pTransport.get(), m_pFlash.get());
  m_pWaveManager->SetHeadType(wHeadType);
  // Set last, after the bindings, because the slots that test this flag take it to mean that the
  // transport is open and the objects are bound.
  m_bDeviceOpen.store(true);
  return opened;
}

// Remembers the addresses of two variables owned by the caller and reports the state of the link.
// The addresses are kept, not the values, so both variables must stay alive while the facade may
// use them.
int CDrumlinProc::ConnectPrinter(int /*nIgnored*/, int* pWriteEnable, std::uint32_t* pPrinterStatus) {
  BusyScope busy(m_nBusyCount);
  // A null argument leaves the earlier address in place, so a repeated call can change one of the
  // two or merely check the link. The addresses are stored even when the device is not open and
  // the call returns 0.
  if (pWriteEnable != nullptr) m_pWriteEnable.store(pWriteEnable);
  if (pPrinterStatus != nullptr) m_pPrinterStatus.store(pPrinterStatus);
  return m_bDeviceOpen.load() && m_pTransport ? m_pTransport->CheckLink() : 0;
}

// Resets both boards under a single lock, so no locked slot can run between the two and see one
// board reset and the other not. Without a main board object the head board is not reset either.
void CDrumlinProc::ResetPrintState() {
  OnMain([&](CMainBoardDefault& m) {
    m.ResetPrintState();
    // The head board is reached directly and not through OnHead because m_csLock is already held
    // here.
    if (m_pHeadBoard) m_pHeadBoard->ResetPrintState();
    // OnMain needs an int from its callable; the value is dropped, as this slot returns nothing.
    return 1;
  });
}

void CDrumlinProc::DumpAllRegisters() {
  // The two dumps lock separately, so other traffic may run between them. With this outer scope a
  // lone caller takes the count through 1, 2, 1, 2, 1, 0; without it the count would touch 0 in
  // the middle and the destructor could take the call for finished.
  BusyScope busy(m_nBusyCount);  // stays raised across both dumps
  OnMain([](CMainBoardDefault& m) { return m.DumpRegisters(); });
  OnHead([](CHeadBoardDefault& h) { return h.DumpRegisters(); });
}

int CDrumlinProc::LoadWaveTable() {
  // Once at start-up, without the lock: it only reads system\PW.bat.
  BusyScope busy(m_nBusyCount);
  // The head board object is all this needs, so the table can be loaded even when InitDevice
  // failed to open the board.
  return m_pHeadBoard ? m_pHeadBoard->LoadWaveTable() : 0;
}

int CDrumlinProc::WriteFlash(std::uint32_t dwAddress, const std::uint8_t* pData, std::uint32_t dwLength) {
  // Raised for the whole write, including the pauses in which the lock is free, so the destructor
  // counts the writer as inside between steps too.
  BusyScope busy(m_nBusyCount);
  CFlashDefault* flash = nullptr;
  {
    // The lock covers just the reading of the pointer; holding it longer would block the other
    // slots for the entire write.
    std::lock_guard lock(m_csLock);
    flash = m_pFlash.get();
  }
  if (flash == nullptr) return 0;
  // One lock per erase and per sector's write, so other traffic runs during the erase pauses. A step
  // after the destructor freed the flash object does nothing.
  return flash->WriteFlashStepwise(dwAddress, pData, dwLength, [this](const std::function<int()>& step) {
    // WriteFlashStepwise hands its board accesses to this callback one by one, and the lock is
    // taken and released around each.
    std::lock_guard lock(m_csLock);
    // The test looks at m_pFlash again and not at the local flash, because a copied raw pointer
    // would not show that the destructor has reset the member. The 0 reaches the writer as the
    // result of the step.
    return m_pFlash ? step() : 0;
  });
}

// Z axis: main board or head board by the selector.
int CDrumlinProc::MotorZRun(std::uint32_t d, std::uint32_t l, std::uint16_t a, std::uint32_t s,
                            int nOnMainBoard, int h) {
  // The selector sits before h in the slot's signature but is used up here; both boards receive d,
  // l, a, s, h in that order. The head board is named hb in the second callable because h is
  // already a parameter.
  return OnZBoard(
      nOnMainBoard, [&](CMainBoardDefault& m) { return m.MotorZRun(d, l, a, s, h); },
      [&](CHeadBoardDefault& hb) { return hb.MotorZRun(d, l, a, s, h); });
}
int CDrumlinProc::MotorZStop(int nOnMainBoard) {
  // Send the stop with the selector that was used for the run: it goes to one board, and the other
  // is not touched.
  return OnZBoard(
      nOnMainBoard, [](CMainBoardDefault& m) { return m.MotorZStop(); },
      [](CHeadBoardDefault& h) { return h.MotorZStop(); });
}
int CDrumlinProc::GetMotorZState(std::uint16_t* p, int nOnMainBoard) {
  return OnZBoard(
      nOnMainBoard, [&](CMainBoardDefault& m) { return m.GetMotorZState(p); },
      [&](CHeadBoardDefault& h) { return h.GetMotorZState(p); });
}
int CDrumlinProc::GetMotorZRunCount(std::uint32_t* p, int nOnMainBoard) {
  // The count comes from the selected board alone. If that board object is missing, the result is
  // 0 and *p keeps its old content, so check the result before using the value.
  return OnZBoard(
      nOnMainBoard, [&](CMainBoardDefault& m) { return m.GetMotorZRunCount(p); },
      [&](CHeadBoardDefault& h) { return h.GetMotorZRunCount(p); });
}
int CDrumlinProc::GetCurZPositionPulse(std::uint32_t* p, int nOnMainBoard) {
  return OnZBoard(
      nOnMainBoard, [&](CMainBoardDefault& m) { return m.GetCurZPositionPulse(p); },
      [&](CHeadBoardDefault& h) { return h.GetCurZPositionPulse(p); });
}
int CDrumlinProc::SetCurZPositionPulse(std::uint32_t v, int nOnMainBoard) {
  // The position is set on the selected board alone; the two boards' values are not kept in step
  // here.
  return OnZBoard(
      nOnMainBoard, [&](CMainBoardDefault& m) { return m.SetCurZPositionPulse(v); },
      [&](CHeadBoardDefault& h) { return h.SetCurZPositionPulse(v); });
}
int CDrumlinProc::GetZLimitStatus(std::uint8_t* a, std::uint8_t* b, int nOnMainBoard) {
  // The two sides have different member names: the main board answers with GetLimitInputs, the
  // same call that the GetLimitInputs slot makes, and the head board with its own GetZLimitStatus.
  return OnZBoard(
      nOnMainBoard, [&](CMainBoardDefault& m) { return m.GetLimitInputs(a, b); },
      [&](CHeadBoardDefault& h) { return h.GetZLimitStatus(a, b); });
}
int CDrumlinProc::SetReg6Bit(int nOnMainBoard, int nValue) {
  // One slot, two different registers by member name: SetMainReg6Bit on the main board and
  // SetHeadReg4102Bit on the head board. The slot's name fits the first alone.
  return OnZBoard(
      nOnMainBoard, [&](CMainBoardDefault& m) { return m.SetMainReg6Bit(nValue); },
      [&](CHeadBoardDefault& h) { return h.SetHeadReg4102Bit(nValue); });
}

// The panel channel and the network link query run without the lock, beside locked traffic.
int CDrumlinProc::WriteFenwold(std::uint32_t a, const std::uint16_t* p, std::uint32_t n) {
  // The call is counted although it takes no lock, so the destructor's waits take it into account.
  BusyScope busy(m_nBusyCount);
  return m_bDeviceOpen.load() && m_pTransport ? m_pTransport->WriteFenwold(a, p, n) : 0;
}
int CDrumlinProc::ReadFenwold(std::uint32_t a, std::uint16_t* p, std::uint32_t n) {
  BusyScope busy(m_nBusyCount);
  return m_bDeviceOpen.load() && m_pTransport ? m_pTransport->ReadFenwold(a, p, n) : 0;
}
int CDrumlinProc::GetNetworkPortConnectionStatus() {
  BusyScope busy(m_nBusyCount);
  // As in OnTransport, a 0 can be the transport's own answer or mean that the device is not open;
  // the result does not tell which.
  return m_bDeviceOpen.load() && m_pTransport ? m_pTransport->GetNetworkPortConnectionStatus() : 0;
}

// Main board.
int CDrumlinProc::GetBoardState(std::uint16_t* p) {
  // The slots below follow this form. Capturing by reference is fine because the callable runs
  // before the slot returns. With no main board object the slot gives 0 and does not write through
  // p.
  return OnMain([&](CMainBoardDefault& m) { return m.GetBoardState(p); });
}
int CDrumlinProc::GetBoardInfoWord(std::uint16_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetBoardInfoWord(p); });
}
int CDrumlinProc::GetBoardSystemTime(std::uint16_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetBoardSystemTime(p); });
}
int CDrumlinProc::SetPassStartParam(int n) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetPassStartParam(n); });
}
int CDrumlinProc::SetStartPrintSignal(int a, int b) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetStartPrintSignal(a, b); });
}
int CDrumlinProc::GetPrintEndSignal() {
  // The signal is the return value itself, so a 0 may also mean that there is no main board
  // object.
  return OnMain([&](CMainBoardDefault& m) { return m.GetPrintEndSignal(); });
}
int CDrumlinProc::SetWriteDataAddress(std::uint32_t v) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetWriteDataAddress(v); });
}
int CDrumlinProc::GetWriteDataAddress(std::uint32_t* p) {
  // Reading this and the print address takes two locked calls, and other traffic can come between
  // them. A difference computed from the pair is therefore not a snapshot of one moment.
  return OnMain([&](CMainBoardDefault& m) { return m.GetWriteDataAddress(p); });
}
int CDrumlinProc::GetPrintDataAddress(std::uint32_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetPrintDataAddress(p); });
}
int CDrumlinProc::SetPrintDataAddress(std::uint32_t a, std::uint32_t b) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetPrintDataAddress(a, b); });
}
int CDrumlinProc::GetReceivedDataLength(std::uint32_t* p) {
  // Length, checksum and reset are separate locked calls as well. A caller that compares length
  // and checksum must itself make sure that no data is sent between them.
  return OnMain([&](CMainBoardDefault& m) { return m.GetReceivedDataLength(p); });
}
int CDrumlinProc::SetReceivedDataLength(std::uint32_t v) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetReceivedDataLength(v); });
}
int CDrumlinProc::ResetDataCheck() {
  return OnMain([&](CMainBoardDefault& m) { return m.ResetDataCheck(); });
}
int CDrumlinProc::GetReceivedDataChecksum(std::uint32_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetReceivedDataChecksum(p); });
}
int CDrumlinProc::SetMainReg50(std::uint16_t v) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetMainReg50(v); });
}
int CDrumlinProc::SetOutputSwitch(int n, int on) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetOutputSwitch(n, on); });
}
int CDrumlinProc::GetOutputSwitch(int n, int* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetOutputSwitch(n, p); });
}
int CDrumlinProc::GetTestPaperStatus(int* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetTestPaperStatus(p); });
}
int CDrumlinProc::GetMissingInkAlarm(int* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetMissingInkAlarm(p); });
}
int CDrumlinProc::ApplyWaveBits() {
  // Wave calls are spread over three objects: this one goes to the main board, SetWaveSelect,
  // ApplyWave, SetWave and SetWaveOffset to the head board, and SetWaveParam and SetWaveMode to
  // the wave manager.
  return OnMain([&](CMainBoardDefault& m) { return m.ApplyWaveBits(); });
}
int CDrumlinProc::SetMotoDriverGratingValue(std::uint32_t v) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetMotoDriverGratingValue(v); });
}
int CDrumlinProc::SetMotoDriverGratingValue2(std::uint32_t v) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetMotoDriverGratingValue2(v); });
}
int CDrumlinProc::GetMotoDriverGratingState(int* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetMotoDriverGratingState(p); });
}
int CDrumlinProc::SetMainReg400(int n) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetMainReg400(n); });
}
int CDrumlinProc::GetAntiCollisionStatus() {
  // Like GetPrintEndSignal, this has no out parameter, so a missing main board object also reads
  // as 0.
  return OnMain([&](CMainBoardDefault& m) { return m.GetAntiCollisionStatus(); });
}
int CDrumlinProc::MotorXRun(std::uint32_t d, std::uint32_t l, std::uint16_t a, std::uint32_t s, int h) {
  return OnMain([&](CMainBoardDefault& m) { return m.MotorXRun(d, l, a, s, h); });
}
int CDrumlinProc::MotorXStop() {
  // A stop uses the same m_csLock as the other locked slots, so it waits until the call in
  // progress has returned. Long work under that lock delays it.
  return OnMain([&](CMainBoardDefault& m) { return m.MotorXStop(); });
}
int CDrumlinProc::GetMotorXState(std::uint16_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetMotorXState(p); });
}
int CDrumlinProc::GetMotorXRunCount(std::uint32_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetMotorXRunCount(p); });
}
int CDrumlinProc::SetMainReg4Bit(int n) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetMainReg4Bit(n); });
}
int CDrumlinProc::GetLimitInputs(std::uint8_t* a, std::uint8_t* b) {
  // GetZLimitStatus reads these same inputs when its selector names the main board.
  return OnMain([&](CMainBoardDefault& m) { return m.GetLimitInputs(a, b); });
}
int CDrumlinProc::GetCurXPositionPulse(std::uint32_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetCurXPositionPulse(p); });
}
int CDrumlinProc::MotorYRun(std::uint32_t d, std::uint32_t l, std::uint16_t a, std::uint32_t s, int h) {
  return OnMain([&](CMainBoardDefault& m) { return m.MotorYRun(d, l, a, s, h); });
}
int CDrumlinProc::MotorYStop() {
  return OnMain([&](CMainBoardDefault& m) { return m.MotorYStop(); });
}
int CDrumlinProc::MotorYStop2() {
  // A separate member call from MotorYStop; the two are not interchangeable aliases at this level.
  return OnMain([&](CMainBoardDefault& m) { return m.MotorYStop2(); });
}
int CDrumlinProc::GetMotorYState(std::uint16_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetMotorYState(p); });
}
int CDrumlinProc::GetMotorYRunCount(std::uint32_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetMotorYRunCount(p); });
}
int CDrumlinProc::SetMainReg4Bits(int n) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetMainReg4Bits(n); });
}
int CDrumlinProc::GetCurYPositionPulse(std::uint32_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetCurYPositionPulse(p); });
}
int CDrumlinProc::SetCurYPositionPulse(std::uint32_t v) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetCurYPositionPulse(v); });
}
int CDrumlinProc::GetYRasterPosition(std::uint32_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetYRasterPosition(p); });
}
int CDrumlinProc::SetYRasterPosition(std::uint32_t v) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetYRasterPosition(v); });
}
int CDrumlinProc::GetYLimitInputs(std::uint8_t* a, std::uint8_t* b) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetYLimitInputs(a, b); });
}
int CDrumlinProc::GetMainReg4Bits(std::uint8_t* a, std::uint8_t* b) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetMainReg4Bits(a, b); });
}
int CDrumlinProc::PulseMainReg4() {
  return OnMain([&](CMainBoardDefault& m) { return m.PulseMainReg4(); });
}
int CDrumlinProc::GetMotorYControl(int* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetMotorYControl(p); });
}
int CDrumlinProc::MotorYUseXRasterStart() {
  return OnMain([&](CMainBoardDefault& m) { return m.MotorYUseXRasterStart(); });
}
int CDrumlinProc::MotorInkStackRun(std::uint32_t d, std::uint32_t l, std::uint16_t a, std::uint32_t s) {
  // The ink stack and scraping motors take four values; the fifth one of the X, Y and Z runs does
  // not exist for them.
  return OnMain([&](CMainBoardDefault& m) { return m.MotorInkStackRun(d, l, a, s); });
}
int CDrumlinProc::MotorInkStackStop() {
  return OnMain([&](CMainBoardDefault& m) { return m.MotorInkStackStop(); });
}
int CDrumlinProc::GetMotorInkStackState(std::uint16_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetMotorInkStackState(p); });
}
int CDrumlinProc::GetMotorInkStackRunCount(std::uint32_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetMotorInkStackRunCount(p); });
}
int CDrumlinProc::MotorScrapingRun(std::uint32_t d, std::uint32_t l, std::uint16_t a, std::uint32_t s) {
  return OnMain([&](CMainBoardDefault& m) { return m.MotorScrapingRun(d, l, a, s); });
}
int CDrumlinProc::MotorScrapingStop() {
  return OnMain([&](CMainBoardDefault& m) { return m.MotorScrapingStop(); });
}
int CDrumlinProc::GetMotorScrapingState(std::uint16_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetMotorScrapingState(p); });
}
int CDrumlinProc::GetMotorScrapingRunCount(std::uint32_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetMotorScrapingRunCount(p); });
}
int CDrumlinProc::GetMainReg5(std::uint16_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetMainReg5(p); });
}
int CDrumlinProc::SetUVLightArea(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetUVLightArea(a, b, c, d); });
}
int CDrumlinProc::SetLeftUVLightSwitch(std::uint32_t a, std::uint32_t b) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetLeftUVLightSwitch(a, b); });
}
int CDrumlinProc::SetRightUVLightArea(std::uint32_t a, std::uint32_t b) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetRightUVLightArea(a, b); });
}
int CDrumlinProc::SetUVLightEnable(int a, int b, int c) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetUVLightEnable(a, b, c); });
}
int CDrumlinProc::SetWhiteInkMixing(int on) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetWhiteInkMixing(on); });
}
int CDrumlinProc::SetWhiteInkMixingTime(std::uint16_t a, std::uint16_t b) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetWhiteInkMixingTime(a, b); });
}
int CDrumlinProc::GetBoardKind(std::uint16_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetBoardKind(p); });
}
int CDrumlinProc::GetRetentionInput(int* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetRetentionInput(p); });
}
int CDrumlinProc::SetMainReg16Fields(int a, int b) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetMainReg16Fields(a, b); });
}
int CDrumlinProc::SetMainReg16Field(int a) {
  return OnMain([&](CMainBoardDefault& m) { return m.SetMainReg16Field(a); });
}
int CDrumlinProc::GetInkAlarmStatus(int* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetInkAlarmStatus(p); });
}
int CDrumlinProc::GetDdrDataLen(std::uint32_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetDdrDataLen(p); });
}
int CDrumlinProc::GetDdrDataCRC(std::uint32_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetDdrDataCRC(p); });
}
int CDrumlinProc::GetTouchScreenKeyCode(std::uint16_t* p) {
  return OnMain([&](CMainBoardDefault& m) { return m.GetTouchScreenKeyCode(p); });
}
int CDrumlinProc::WritePrinterStatusToTouchScreen(std::uint16_t v) {
  return OnMain([&](CMainBoardDefault& m) { return m.WritePrinterStatusToTouchScreen(v); });
}
int CDrumlinProc::ReadMainBoardRegister(std::uint32_t r, std::uint16_t* p) {
  // Goes through the main board object and needs no open flag, unlike the ReadRegister, ReadReg16
  // and ReadReg32 slots, which use the transport directly.
  return OnMain([&](CMainBoardDefault& m) { return m.ReadRegister(r, p); });
}

// Head board.
int CDrumlinProc::SetHeadReg4120(std::uint32_t v) {
  // The head board slots follow the main board's form: the same lock, 0 without the object, and
  // out parameters left alone in that case.
  return OnHead([&](CHeadBoardDefault& h) { return h.SetHeadReg4120(v); });
}
int CDrumlinProc::SetXMaxDistance(std::uint32_t v) {
  return OnHead([&](CHeadBoardDefault& h) { return h.SetXMaxDistance(v); });
}
int CDrumlinProc::GetXMaxDistance(std::uint32_t* p) {
  return OnHead([&](CHeadBoardDefault& h) { return h.GetXMaxDistance(p); });
}
int CDrumlinProc::GetHeadReg4100(std::uint16_t* p) {
  return OnHead([&](CHeadBoardDefault& h) { return h.GetHeadReg4100(p); });
}
int CDrumlinProc::SetPassDotParam(int n) {
  return OnHead([&](CHeadBoardDefault& h) { return h.SetPassDotParam(n); });
}
int CDrumlinProc::SetHeadReg4107(std::uint32_t v) {
  return OnHead([&](CHeadBoardDefault& h) { return h.SetHeadReg4107(v); });
}
int CDrumlinProc::GetHeadReg4107(std::uint32_t* p) {
  return OnHead([&](CHeadBoardDefault& h) { return h.GetHeadReg4107(p); });
}
int CDrumlinProc::SetHeadReg4105(std::uint32_t v) {
  return OnHead([&](CHeadBoardDefault& h) { return h.SetHeadReg4105(v); });
}
int CDrumlinProc::SetHeadGroupParam(int g, std::uint16_t v) {
  return OnHead([&](CHeadBoardDefault& h) { return h.SetHeadGroupParam(g, v); });
}
int CDrumlinProc::GetHeadReg4608(std::uint32_t* p) {
  return OnHead([&](CHeadBoardDefault& h) { return h.GetHeadReg4608(p); });
}
int CDrumlinProc::SetFlashSwitch(int on, std::uint16_t f) {
  return OnHead([&](CHeadBoardDefault& h) { return h.SetFlashSwitch(on, f); });
}
int CDrumlinProc::GetHeadStatusBits(int* p) {
  return OnHead([&](CHeadBoardDefault& h) { return h.GetHeadStatusBits(p); });
}
int CDrumlinProc::SetFlashArea(std::uint32_t a, std::uint32_t b) {
  return OnHead([&](CHeadBoardDefault& h) { return h.SetFlashArea(a, b); });
}
int CDrumlinProc::SetFlashPassageChoose(int c, int on) {
  return OnHead([&](CHeadBoardDefault& h) { return h.SetFlashPassageChoose(c, on); });
}
int CDrumlinProc::GetProbePaperStatus(int* p) {
  return OnHead([&](CHeadBoardDefault& h) { return h.GetProbePaperStatus(p); });
}
int CDrumlinProc::GetInkStatus(std::uint16_t* p) {
  return OnHead([&](CHeadBoardDefault& h) { return h.GetInkStatus(p); });
}
int CDrumlinProc::SetWaveSelect(std::uint16_t v) {
  return OnHead([&](CHeadBoardDefault& h) { return h.SetWaveSelect(v); });
}
int CDrumlinProc::ApplyWave(std::uint16_t v) {
  return OnHead([&](CHeadBoardDefault& h) { return h.ApplyWave(v); });
}
int CDrumlinProc::SetWave(int m, std::uint32_t* a, std::uint32_t* b) {
  // Both arrays are passed on as non-const pointers, so the caller should not assume from this
  // signature that they stay unchanged.
  return OnHead([&](CHeadBoardDefault& h) { return h.SetWave(m, a, b); });
}
int CDrumlinProc::GetHeadTemperature(int h, std::uint16_t* p) {
  // Here h is the caller's head number and hb the board object; swapping the names would hide the
  // parameter.
  return OnHead([&](CHeadBoardDefault& hb) { return hb.GetHeadTemperature(h, p); });
}
int CDrumlinProc::SetWaveOffset(int h, std::uint16_t v) {
  return OnHead([&](CHeadBoardDefault& hb) { return hb.SetWaveOffset(h, v); });
}
int CDrumlinProc::GetXRasterPosition(std::uint32_t* p) {
  // The X raster position comes from the head board, while the X pulse position and both Y
  // positions come from the main board. Reading raster and pulse for X thus takes two locks, and
  // the carriage may move in between.
  return OnHead([&](CHeadBoardDefault& h) { return h.GetXRasterPosition(p); });
}
int CDrumlinProc::SetHeadReg4640(int n) {
  return OnHead([&](CHeadBoardDefault& h) { return h.SetHeadReg4640(n); });
}
int CDrumlinProc::SetDecryptMode(int on) {
  return OnHead([&](CHeadBoardDefault& h) { return h.SetDecryptMode(on); });
}
int CDrumlinProc::SetDecryptType(int t) {
  return OnHead([&](CHeadBoardDefault& h) { return h.SetDecryptType(t); });
}
int CDrumlinProc::SetDecryptWhiteParam(std::uint32_t a, std::uint16_t b, std::uint16_t c, std::uint32_t d,
                                       std::uint16_t e, std::uint16_t f, int m) {
  return OnHead([&](CHeadBoardDefault& h) { return h.SetDecryptWhiteParam(a, b, c, d, e, f, m); });
}
int CDrumlinProc::GetHeadReg4102(int* p) {
  // This read has no selector and goes to the head board, whereas SetReg6Bit reaches the head
  // board's SetHeadReg4102Bit when its selector does not name the main board.
  return OnHead([&](CHeadBoardDefault& h) { return h.GetHeadReg4102(p); });
}
int CDrumlinProc::GetFiberOpticDataLen(std::uint32_t* p) {
  return OnHead([&](CHeadBoardDefault& h) { return h.GetFiberOpticDataLen(p); });
}
int CDrumlinProc::GetFiberOpticDataCRC(std::uint32_t* p) {
  return OnHead([&](CHeadBoardDefault& h) { return h.GetFiberOpticDataCRC(p); });
}
int CDrumlinProc::SetTurnAroundMode(int m) {
  return OnHead([&](CHeadBoardDefault& h) { return h.SetTurnAroundMode(m); });
}
int CDrumlinProc::SetTurnAroundPrintStartPosition(std::uint32_t v) {
  return OnHead([&](CHeadBoardDefault& h) { return h.SetTurnAroundPrintStartPosition(v); });
}
int CDrumlinProc::ReadHeadBoardRegister(std::uint32_t r, std::uint16_t* p) {
  return OnHead([&](CHeadBoardDefault& h) { return h.ReadRegister(r, p); });
}

// Flash.
int CDrumlinProc::ReadFlash(std::uint32_t a, std::uint8_t* p, std::uint32_t n) {
  // The whole block is read under one lock, unlike WriteFlash. A large n keeps the other locked
  // slots waiting, so split long reads if motion or status calls must get through.
  return OnFlash([&](CFlashDefault& f) { return f.ReadFlashBlock(a, p, n); });
}
int CDrumlinProc::EraseFlashSector(std::uint32_t a) {
  // Erases under a single lock, which is held until the flash object returns.
  return OnFlash([&](CFlashDefault& f) { return f.EraseFlashSector(a); });
}

// Transport.
int CDrumlinProc::WriteBulkData(const void* p, std::uint32_t n) {
  // All n bytes go out within one lock, so the size of a block sets how long a status query or
  // motor stop can be held up.
  return OnTransport([&](CKestrinInfaceVirtual& t) { return t.BulkWrite(p, n); });
}
int CDrumlinProc::ReadBulkData(void* p, std::uint32_t n) {
  return OnTransport([&](CKestrinInfaceVirtual& t) { return t.ReadBulk(p, n); });
}
int CDrumlinProc::ReadBoardInformation(void* p, int n) {
  return OnTransport([&](CKestrinInfaceVirtual& t) { return t.ReadBoardInformation(p, n); });
}
int CDrumlinProc::WriteRegister(const std::uint16_t* r, const void* p, int n) {
  // r and p are handed on as they come, without a check for null or for the range of n.
  return OnTransport([&](CKestrinInfaceVirtual& t) { return t.WriteRegister(r, p, n); });
}
int CDrumlinProc::ReadRegister(const std::uint16_t* r, void* p, int n) {
  return OnTransport([&](CKestrinInfaceVirtual& t) { return t.ReadRegister(r, p, n); });
}
int CDrumlinProc::ReadReg16(std::uint32_t r, std::uint16_t* p) {
  return OnTransport([&](CKestrinInfaceVirtual& t) { return t.ReadReg16(r, p); });
}
int CDrumlinProc::WriteReg16(std::uint32_t r, std::uint16_t v) {
  // Register access through the transport goes past the board objects, so they are not told of a
  // value written here.
  return OnTransport([&](CKestrinInfaceVirtual& t) { return t.WriteReg16(r, v); });
}
int CDrumlinProc::ReadReg32(std::uint32_t r, std::uint32_t* p) {
  return OnTransport([&](CKestrinInfaceVirtual& t) { return t.ReadReg32(r, p); });
}
int CDrumlinProc::WriteReg32(std::uint32_t r, std::uint32_t v) {
  return OnTransport([&](CKestrinInfaceVirtual& t) { return t.WriteReg32(r, v); });
}
int CDrumlinProc::TransportCall17(std::uint32_t a, void* p, std::uint32_t n) {
  return OnTransport([&](CKestrinInfaceVirtual& t) { return t.TransportCall17(a, p, n); });
}
int CDrumlinProc::TransportCall18(std::uint32_t a, const void* p, std::uint32_t n) {
  return OnTransport([&](CKestrinInfaceVirtual& t) { return t.TransportCall18(a, p, n); });
}
int CDrumlinProc::TransportCall19() {
  return OnTransport([&](CKestrinInfaceVirtual& t) { return t.TransportCall19(); });
}

// Wave manager.
int CDrumlinProc::SetWaveParam(std::uint16_t i, float v) {
  // Needs the device open and bound, unlike the head board's wave slots, which need just their
  // object.
  return OnWave([&](CWendrelManager& w) { return w.SetWaveParam(i, v); });
}
int CDrumlinProc::SetWaveMode(std::uint32_t a, std::uint32_t b, std::uint16_t* p) {
  return OnWave([&](CWendrelManager& w) { return w.SetWaveMode(a, b, p); });
}

// C linkage keeps the exported name unmangled and the default visibility keeps it in the library's
// symbol table, so a loader can find the factory by its plain name. The caller owns the object it
// receives.
extern "C" __attribute__((visibility("default"))) int CreateObject_DRUMLINVIRTUAL(
    CDrumlinVirtual** ppObject) {
  if (ppObject == nullptr) return 0;
  // The catch-all keeps C++ exceptions from crossing the C interface into the loader.
  try {
    *ppObject = new CDrumlinProc();
  } catch (...) {
    *ppObject = nullptr;  // no memory, or no sender thread
  }
  // The 1 says that ppObject was usable, not that an object was made: when construction throws,
  // the result is still 1 and *ppObject is null. Callers must test the pointer as well.
  return 1;
}
