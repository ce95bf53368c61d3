// The companion files' key tables (see config_file_keys.h).
#include "drive/config_file_keys.h"

#include <cstddef>

namespace cfgkeys {

namespace {

using machinecfg::Describe;
using machinecfg::Form;
using machinecfg::Shape;
using machinecfg::Type;
using P = __POC_PRINT_PARAM;

// A field of record type R at base + its offset in R.
#define KR(R, base, field, def) \
  Describe<decltype(R::field)>(#field, (base) + offsetof(R, field), Form::Plain, def, nullptr)
// Covers fields that sit directly in the main record, so the base is 0 and the offset in the table
// is the field's own offset in P. Fields of a nested record need KR with that record's offset as
// base.
#define K(field, def) KR(P, 0, field, def)

// Works on a copy and ORs the flags in, so whatever Describe already set in them is kept. The
// flags tell the writers to leave a key out, either of a new profile or of every write.
KeyDef Flagged(KeyDef k, std::uint32_t flags) {
  k.flags |= flags;
  return k;
}
// The mark refers to whichever key follows in the table, so the marked key and its partner must
// stay next to each other. Putting another key between dbStencilSize and dbStencilYMarginWidth
// would pair the wrong fields.
KeyDef Interleaved(KeyDef k) {
  k.interleaveWithNext = true;
  return k;
}
// Replaces the type derived from the field's declaration but leaves offset and count alone. The
// new type must therefore have the same width as the field, or neighbouring bytes of the record
// would be read and written.
KeyDef AsType(KeyDef k, Type type) {
  k.type = type;
  return k;
}

// The nX-pass tables of the record, in the order X = 1, 2, 3, 4.
constexpr std::size_t kTableOffset[4] = {offsetof(P, nYReadDataOffset1x), offsetof(P, nYReadDataOffset2x),
                                         offsetof(P, nYReadDataOffset3x), offsetof(P, nYReadDataOffset4x)};

// Lays the blocks of one X end to end by a running sum of their N values. For X = 1 the blocks N =
// 1, 2, 3, 4 start at entries 0, 1, 3 and 6, and N = 16 starts at 60, for 76 entries in all; X = 3
// and X = 4 have no N = 9 and end at 67. Row order thus decides where a block lives: inserting or
// moving a row shifts each later block of the same X.
std::vector<PrintOffsetBlock> BuildPrintOffsetBlocks() {
  struct Row {
    int x;
    int n;
    // Points to a string literal, so the pointer stays valid when it is copied into the blocks and
    // from there into the key table.
    const char* name;
  };
  // Three and four X passes have no N = 9 block, and their N = 6 keys carry another name.
  static const Row rows[] = {
      {1, 1, "nYReadDataOffset1"},     {1, 2, "nYReadDataOffset2"},     {1, 3, "nYReadDataOffset3"},
      {1, 4, "nYReadDataOffset4"},     {1, 5, "nYReadDataOffset5"},     {1, 6, "nYReadDataOffset6"},
      {1, 8, "nYReadDataOffset8"},     {1, 9, "nYReadDataOffset9"},     {1, 10, "nYReadDataOffset10"},
      {1, 12, "nYReadDataOffset12"},   {1, 16, "nYReadDataOffset16"},   {2, 1, "nYReadDataOffset2x1"},
      {2, 2, "nYReadDataOffset2x2"},   {2, 3, "nYReadDataOffset2x3"},   {2, 4, "nYReadDataOffset2x4"},
      {2, 5, "nYReadDataOffset2x5"},   {2, 6, "nYReadDataOffset2x6"},   {2, 8, "nYReadDataOffset2x8"},
      {2, 9, "nYReadDataOffset2x9"},   {2, 10, "nYReadDataOffset2x10"}, {2, 12, "nYReadDataOffset2x12"},
      {2, 16, "nYReadDataOffset2x16"}, {3, 1, "nYReadDataOffset3x1"},   {3, 2, "nYReadDataOffset3x2"},
      {3, 3, "nYReadDataOffset3x3"},   {3, 4, "nYReadDataOffset3x4"},   {3, 5, "nYReadDataOffset3x5"},
      {3, 6, "nStepPluseOffset3x6"},   {3, 8, "nYReadDataOffset3x8"},   {3, 10, "nYReadDataOffset3x10"},
      {3, 12, "nYReadDataOffset3x12"}, {3, 16, "nYReadDataOffset3x16"}, {4, 1, "nYReadDataOffset4x1"},
      {4, 2, "nYReadDataOffset4x2"},   {4, 3, "nYReadDataOffset4x3"},   {4, 4, "nYReadDataOffset4x4"},
      {4, 5, "nYReadDataOffset4x5"},   {4, 6, "nStepPluseOffset4x6"},   {4, 8, "nYReadDataOffset4x8"},
      {4, 10, "nYReadDataOffset4x10"}, {4, 12, "nYReadDataOffset4x12"}, {4, 16, "nYReadDataOffset4x16"},
  };
  std::vector<PrintOffsetBlock> blocks;
  // Next free entry per X table, indexed by X itself (1 to 4), so slot 0 stays unused.
  std::uint32_t start[5] = {};
  for (const Row& r : rows) {
    // The block takes the sum as it stands before its own N is added; advancing first would leave
    // a gap at the front of the table.
    blocks.push_back({r.x, r.n, r.name, start[r.x]});
    start[r.x] += static_cast<std::uint32_t>(r.n);
  }
  return blocks;
}

// Turns each block into one fixed array key of N signed 32-bit values. It goes through
// PrintOffsetBlocks(), so the file's keys and the published block list share the same start
// positions and cannot drift apart.
SectionDef BuildPrintOffsetSection() {
  SectionDef s{"PRINT_PARAM_OFFSET", {}};
  for (const PrintOffsetBlock& b : PrintOffsetBlocks()) {
    // X counts from 1 and kTableOffset from 0, hence the minus one. The start counts entries and
    // is scaled to bytes: the block for X = 2, N = 3 starts at entry 3, which is 12 bytes into
    // nYReadDataOffset2x. The members are filled by position, so their order must follow KeyDef.
    s.keys.push_back({b.name, Type::I32, Shape::Fixed, Form::Plain, static_cast<std::uint32_t>(b.n), 0,
                      nullptr, kTableOffset[b.x - 1] + b.start * sizeof(std::int32_t), false});
  }
  return s;
}

// The order of the three sections is part of the contract: kMediaRotarySection is the index 2 and
// must keep pointing at the rotary section, so a new section belongs after it or the constant has
// to move too.
std::vector<SectionDef> BuildMediaSections() {
  using S17 = __PARAMS_SIGNAL_PRINT_PARAM_17;
  // All media keys are addressed from the start of the main record, so the rotary fields need the
  // offset of their sub-record added. The table for SpPAM_17.sp covers the same sub-record with
  // base 0 and carries that offset separately.
  constexpr std::size_t r17 = offsetof(P, stSignalPrintParam17);
  std::vector<SectionDef> s;
  // The second adjust rate is left out of a new profile, and reading such a profile then gives it
  // the default 0.
  s.push_back({"PARAMS_MOVEMENT",
               {
                   K(dbYAdjustMotorGearRate, 0),
                   Flagged(K(dbYAdjustMotorGearRate2, 0), machinecfg::kNotInNewProfile),
               }});
  // Kept as a local because more keys are appended below before it joins the list; the order of
  // appending is the order in the file.
  SectionDef head{"PARAM_NOZZLE_HEAD",
                  {
                      K(nHeadOffsetBaseY, 0),
                      K(nHeadOffsetY, 0),
                      K(nHeadOffsetLeftX, 0),
                      K(nHeadOffsetRightX, 0),
                      Flagged(K(bColorChannelSwitch, 1), machinecfg::kNotInNewProfile),
                      K(nPassStepOffset, 0),
                      K(fPassStepOffset, 0),
                  }};
  // "nBiDirection[%d][%d]": one entry per first index.
  static const char* const biNames[6] = {"nBiDirection[0]", "nBiDirection[1]", "nBiDirection[2]",
                                         "nBiDirection[3]", "nBiDirection[4]", "nBiDirection[5]"};
  // The key name already carries the first index, so each row is described as its own array of
  // three. The step between rows comes from the record's declaration while the described type is
  // spelled out here, so both must be changed together if the field's shape changes.
  for (std::size_t i = 0; i < 6; ++i) {
    head.keys.push_back(Describe<std::int16_t[3]>(
        biNames[i], offsetof(P, nBiDirection) + i * sizeof(P::nBiDirection[0]), Form::Plain, 0, nullptr));
  }
  // Appended after the nBiDirection rows, and not listed in the initializer above, because that is
  // their place in the writing order.
  for (KeyDef k : {K(nHeadsYDistance1, 0), K(nHeadsYDistance2, 0), K(nHeadsYDistance3, 0),
                   K(nHeadsYDistanceOffset, 0), K(nHeadsYDistanceOffset1, 0), K(nHeadsYDistanceOffset2, 0)})
    head.keys.push_back(k);
  s.push_back(std::move(head));
  // These defaults also reach the motion settings: on the rotary machine POCReadMediaIni copies
  // dbObjectGearRate into dbYMotorGearRate, so a profile without this section ends with a Y gear
  // rate of 100.0.
  s.push_back({"PARAMS_SIGNAL_PRINT_PARAM_17",
               {
                   KR(S17, r17, dbObjectDiameter, 300.0),
                   KR(S17, r17, dbObjectGearRate, 100.0),
                   KR(S17, r17, dwHeadLeaveOriginWidth1, 0),
                   KR(S17, r17, dwHeadLeaveOriginWidth2, 0),
                   KR(S17, r17, dwHeadLeaveOriginWidth3, 0),
                   KR(S17, r17, dwHeadLeaveOriginWidth4, 0),
                   KR(S17, r17, dwHeadLeaveOriginWidth5, 0),
                   KR(S17, r17, dwHeadLeaveOriginWidth6, 0),
                   KR(S17, r17, dwHeadLeaveOriginWidth7, 0),
                   KR(S17, r17, dwHeadLeaveOriginWidth8, 0),
                   KR(S17, r17, dbConeMinDiameter, 300.0),
                   KR(S17, r17, dbConeHeight, 300.0),
               }});
  return s;
}

// Entries must be added in the order of the SignalFile enumerators, since Signal() uses the
// enumerator as the index. Field offsets in each section count from the start of the sub-record
// (base 0), and recordOffset says where that sub-record lies in the main record; reader and writer
// need both.
std::vector<SignalFileDef> BuildSignalFiles() {
  std::vector<SignalFileDef> f;
  {
    using R = __PARAMS_SIGNAL_PARAM;
    // Index 0. This file does not depend on the machine type, so SpecialFileOfMachineType never
    // returns it.
    f.push_back({SignalFile::Signal,
                 "SIGCFI.sg",
                 {"PARAMS_SIGNAL_PARAM",
                  {KR(R, 0, nAltimetrySignal, 0), KR(R, 0, nHeatingSignal, 3), KR(R, 0, nSuckWindSignal, 0),
                   KR(R, 0, nSetPrintEndSignal, 0), KR(R, 0, nLeftUVLightSignal, 0),
                   KR(R, 0, nRightUVLightSignal, 0)}},
                 offsetof(P, stSignalParam)});
  }
  {
    using R = __PARAMS_SIGNAL_PRINT_PARAM;
    // The writer leaves the stencil Y margins' lines as they are.
    f.push_back({SignalFile::Special,
                 "SpPAM.sp",
                 {"PARAMS_SIGNAL_PRINT_PARAM",
                  {KR(R, 0, dbXMarginWidth1, 0),
                   KR(R, 0, dbXMarginWidth2, 0),
                   KR(R, 0, dbYMarginWidth1, 0),
                   KR(R, 0, dbYMarginWidth2, 0),
                   KR(R, 0, bWhiteInkBackPrint1, 0),
                   KR(R, 0, bWhiteInkBackPrint2, 0),
                   KR(R, 0, nSelectStencil, 2),
                   Interleaved(KR(R, 0, dbStencilSize, 0)),
                   Flagged(KR(R, 0, dbStencilYMarginWidth, 0), machinecfg::kNotWritten),
                   KR(R, 0, bIsStencilCentered, 0),
                   KR(R, 0, dbLimitImageHeight, 2000.0),
                   KR(R, 0, dbPrintCompletionRollbackLenght, 0),
                   KR(R, 0, bShowDryingCtrlShowEnable, 0),
                   KR(R, 0, bDryingEnable, 0),
                   KR(R, 0, nPositivePrintDryingSignal, 0),
                   KR(R, 0, nReversePrintDryingSignal, 0),
                   KR(R, 0, nHorMirror1, 0),
                   KR(R, 0, nHorMirror2, 0),
                   KR(R, 0, nRunMesaMachineMode, 0),
                   KR(R, 0, nPropertyPage, 0)}},
                 offsetof(P, stSignalPrintParam)});
  }
  {
    using R = __PARAMS_SIGNAL_PRINT_PARAM_8;
    // Unlike in SpPAM.sp, the stencil Y margin has no kNotWritten flag here, so both keys of the
    // interleaved pair are written.
    f.push_back({SignalFile::Special8,
                 "SpPAM_8.sp",
                 {"PARAMS_SIGNAL_PRINT_PARAM_8",
                  {KR(R, 0, nDoubleSupplyYMotoChoose, 4), KR(R, 0, nSelectStencil, 2),
                   Interleaved(KR(R, 0, dbStencilSize, 0)), KR(R, 0, dbStencilYMarginWidth, 0),
                   KR(R, 0, bIsStencilCentered, 0), KR(R, 0, bOpenStencilMode, 0),
                   KR(R, 0, nPrintBeforeSingleCheck, 0)}},
                 offsetof(P, stSignalPrintParam8)});
  }
  {
    using R = __PARAMS_SIGNAL_PRINT_PARAM_9;
    // Writing order: the signal mode right after the first switching signal.
    f.push_back({SignalFile::Special9,
                 "SpPAM_9.sp",
                 {"PARAMS_SIGNAL_PRINT_PARAM_9",
                  {KR(R, 0, nCurSpecialPrinterMode, 0), KR(R, 0, nSwitchingMotoSignal, 0),
                   KR(R, 0, nSwitchingMotoSignalMode, 0), KR(R, 0, nSwitchingMotoSignal2, 0),
                   KR(R, 0, nSwitchingMotoSignal3, 0), KR(R, 0, nSwitchingMotoSignal4, 0),
                   KR(R, 0, nSwitchingMotoSignal5, 0), KR(R, 0, dbSwitchModelsMoveYLen, 0),
                   KR(R, 0, bSynchronizeYRate, 0), KR(R, 0, nCloseNozzleOptiondefault, 0),
                   KR(R, 0, bSwitchModelsMoveEnable, 1), KR(R, 0, nMultipleRowsPrintNum, 0),
                   KR(R, 0, dbMultipleRowsPrintMoveLen, 0), KR(R, 0, nSwitchingLimitSignal, 0),
                   KR(R, 0, wNozzlePositionJudgment, 0)}},
                 offsetof(P, stSignalPrintParam9)});
  }
  {
    using R = __PARAMS_SIGNAL_PRINT_PARAM_16;
    // Positions missing from the file read as 100.0 and the two seamless widths as 360, while the
    // counts and the mode read as 0.
    f.push_back(
        {SignalFile::Special16,
         "SpPAM_16.sp",
         {"PARAMS_SIGNAL_PRINT_PARAM_16",
          {KR(R, 0, db1PositionX, 100.0), KR(R, 0, db1PositionY, 100.0), KR(R, 0, db2PositionX, 100.0),
           KR(R, 0, db2PositionY, 100.0), KR(R, 0, db3PositionX, 100.0), KR(R, 0, db3PositionY, 100.0),
           KR(R, 0, db4PositionX, 100.0), KR(R, 0, db4PositionY, 100.0), KR(R, 0, db5PositionX, 100.0),
           KR(R, 0, db5PositionY, 100.0), KR(R, 0, db6PositionX, 100.0), KR(R, 0, db6PositionY, 100.0),
           KR(R, 0, nVerticalNumber, 0), KR(R, 0, nHorizontalNumber, 0), KR(R, 0, nCountNumber, 0),
           KR(R, 0, nMultipleSeamlessEclosionMode, 0), KR(R, 0, dwMultipleSeamlessEclosionLine, 360),
           KR(R, 0, dwMultipleSeamlessEclosionColumns, 360)}},
         offsetof(P, stSignalPrintParam16)});
  }
  {
    using R = __PARAMS_SIGNAL_PRINT_PARAM_17;
    // Shares its section name and sub-record with the rotary section of the media profiles, but
    // the two key sets do not overlap. A field added to one table should stay out of the other, or
    // the file read last would decide its value.
    f.push_back(
        {SignalFile::Special17,
         "SpPAM_17.sp",
         {"PARAMS_SIGNAL_PRINT_PARAM_17",
          {KR(R, 0, dwObjectRoundPulse, 1000), KR(R, 0, dwObjectRoundOptic, 1000), KR(R, 0, nRePrintCopys, 3),
           KR(R, 0, bUVLightOpenEnable, 0), KR(R, 0, nUVLightSignal, 9), KR(R, 0, nMotoMotoDriverSignal, 0),
           KR(R, 0, dwPrintStartPositionOffset, 0), KR(R, 0, nPrintMode, 0),
           KR(R, 0, dwUVLightPrintEndWaitTime, 0), KR(R, 0, nPrintVOpenUVIntervalPass, 0),
           KR(R, 0, dwUVLightPrintEndWCWaitTime, 0), KR(R, 0, nPrintWCOpenUVIntervalPass, 0),
           KR(R, 0, nMultiplePrintMode, 0), KR(R, 0, nVerSeamlessEclosionMode, 0),
           KR(R, 0, nVerSeamlessEclosionColumns, 720), KR(R, 0, nWhiteAndColorPrintMode, 0),
           KR(R, 0, nDriverChoose, 0), KR(R, 0, nMotoMotoSwitchSignal, 0), KR(R, 0, nShapeTypePrintMode, 0)}},
         offsetof(P, stSignalPrintParam17)});
  }
  {
    using R = __PARAMS_SIGNAL_PRINT_PARAM_19;
    // The three signals default to different numbers, 1, 2 and 3, so a file without these keys
    // does not put two of them on one signal.
    f.push_back({SignalFile::Special19,
                 "SpPAM_19.sp",
                 {"PARAMS_SIGNAL_PRINT_PARAM_19",
                  {KR(R, 0, nPrintBeginSignal, 1), KR(R, 0, nPrintEndSignal, 2), KR(R, 0, nErrorSignal, 3)}},
                 offsetof(P, stSignalPrintParam19)});
  }
  return f;
}

// The path is described by hand because KR passes a null text default, while a missing path has to
// read as the empty text. Numbers default to 0, so a file without uiSerialNumber yields serial
// number 0, which the resume check compares with the task's.
SectionDef BuildJobFileSection() {
  using T = __TASK_PARAM_TO_PRINT;
// Lives inside the function because it depends on the local alias T, and is undefined again right
// after the table.
#define KT(field) KR(T, 0, field, 0)
  return {"TASK_PARAM_TO_PRINT",
          {
              KT(uiSerialNumber),
              Describe<char[kPocTextSize]>("szPrnFilePath", offsetof(T, szPrnFilePath), Form::Plain, 0, ""),
              KT(bRegionalPrint),
              KT(bSaveInk),
              KT(dwRealPrintLeft),
              KT(dwRealPrintTop),
              KT(dwRealPrintRight),
              KT(dwRealPrintBottom),
              KT(nSaveInkIndex),
              KT(nInkCount),
              KT(nPassMode),
              KT(nPrintNum),
              KT(nReCurPrintTimes),
              KT(nRePrintCopys),
              KT(dwCyclePrintCurPrintTimes),
              KT(dwCyclePrintPrintCopys),
              KT(nXPrintNum),
              KT(nYPrintNum),
              KT(dbXPrintNum),
              KT(dbYPrintNum),
              KT(nPrintDoneNum),
              KT(dbXPrintSpace),
              KT(dbYPrintSpace),
              KT(nXPrintSpace),
              KT(nYPrintSpace),
              KT(ptdPrintType),
              AsType(KT(nPointMode), Type::U16),  // 16-bit fields are stored as 0 to 65535
              KT(byJobType),
              KT(dwLinePerBlock),
              KT(bWhiteInkBackPrint),
              KT(wWhiteInkType),
              KT(bWhiteInkAutoFill),
              KT(wWhiteInkRepeatCount),
              KT(dbXMarginWidth),
              KT(dbYMarginWidth),
              KT(bYMarginWidthEnable),
              KT(nPropertyPage),
          }};
#undef KT
}

}  // namespace

// Built on the first call and kept for the life of the program, so callers may hold the reference.
// Initialization of a local static is thread-safe, and it also works when another static's
// construction makes the first call.
const std::vector<PrintOffsetBlock>& PrintOffsetBlocks() {
  static const std::vector<PrintOffsetBlock> blocks = BuildPrintOffsetBlocks();
  return blocks;
}

// The first call also builds the block list, which does not depend on this section, so the nested
// initialization cannot loop back.
const SectionDef& PrintOffsetSection() {
  static const SectionDef section = BuildPrintOffsetSection();
  return section;
}

// Callers pick the rotary section by kMediaRotarySection, so they rely on the order set in
// BuildMediaSections.
const std::vector<SectionDef>& MediaSections() {
  static const std::vector<SectionDef> sections = BuildMediaSections();
  return sections;
}

// The argument must be one of the named enumerators, as its value is the position in the list:
// Special9 has the value 3 and gives the fourth entry, SpPAM_9.sp.
const SignalFileDef& Signal(SignalFile file) {
  static const std::vector<SignalFileDef> files = BuildSignalFiles();
  return files[static_cast<std::size_t>(file)];
}

// The result points into the static list and is not the caller's to free. The grouping of machine
// types must match the switches in POCReadSignalParametersfile and POCWriteSignalParametersfile. A
// non-null result does not mean the file gets written: type 19 has a table here, yet the write
// switch skips it.
const SignalFileDef* SpecialFileOfMachineType(int machineType) {
  switch (machineType) {
    case kStationTableMachine:
    case kStencilMachine:
    case kMarginStationMachine:
    case kLimitStationMachine:
    case kDoubleStationMachine:
      return &Signal(SignalFile::Special);
    case kDoubleFeedMachine:
      return &Signal(SignalFile::Special8);
    case kBottleMachine:
    case kBottleMachine2:
      return &Signal(SignalFile::Special9);
    case kTileMachine:
      return &Signal(SignalFile::Special16);
    case kRotaryMachine:
      return &Signal(SignalFile::Special17);
    case kSignalMachine:
      return &Signal(SignalFile::Special19);
    default:
      return nullptr;
  }
}

// Shared by the job file's reader and writer, so a field added to the table is both saved and
// restored.
const SectionDef& JobFileSection() {
  static const SectionDef section = BuildJobFileSection();
  return section;
}

// Uses the same section name as the job file, which is harmless as the two are separate files. A
// progress file that lacks nPrintStatus reads as status 0, which is not the completed status 6.
const SectionDef& ProgressFileSection() {
  static const SectionDef section{"TASK_PARAM_TO_PRINT",
                                  {KR(PrintProgress, 0, nPassNum, 0), KR(PrintProgress, 0, nPrintStatus, 0),
                                   KR(PrintProgress, 0, bRunPaper, 0)}};
  return section;
}

// Returned by value because the count differs per call. The offset is 0 as the base is the
// caller's table itself, which must hold at least count entries: 1000 entries take 4000 bytes.
SectionDef MoveYStepPulseSection(std::uint32_t count) {
  return {"MOVE_Y_STEP_PULSE",
          {{"lMoveYStepPulse", Type::I32, Shape::Fixed, Form::Plain, count, 0, nullptr, 0, false}}};
}

#undef K
#undef KR

}  // namespace cfgkeys
