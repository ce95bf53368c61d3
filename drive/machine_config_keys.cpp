// The machine configuration file's key tables (see machine_config_keys.h).
#include "drive/machine_config_keys.h"

#include <cstddef>
#include <cstring>

namespace machinecfg {

namespace {

using P = __POC_PRINT_PARAM;

// The field is named once, and the key text, byte offset, storage type and shape all follow from
// it, so they can't drift apart. Changing a field's type therefore changes its table entry without
// an edit here, and a type with no file form stops the build. Renaming a field also renames its
// key: values stored under the old name are no longer found, and the default is used instead.
#define K(field, def) Describe<decltype(P::field)>(#field, offsetof(P, field), Form::Plain, def, nullptr)
// For entries whose file form differs from the plain form of their type. With Form::IndexDefault
// the def argument has no effect, because ElementDefault returns the index instead.
#define KF(field, form, def) Describe<decltype(P::field)>(#field, offsetof(P, field), form, def, nullptr)
// The numeric default is a placeholder here: text elements take their default from the text
// argument alone. The other two macros pass a null text, which the reader and the default writer
// replace before use.
#define KT(field, text) Describe<decltype(P::field)>(#field, offsetof(P, field), Form::Plain, 0, text)

// Describe leaves the link off, so an entry is wrapped in this to join it to the one that follows.
// The link depends on position alone: a key inserted between the two would become the partner of
// the first and push the intended one out of the run.
KeyDef Interleaved(KeyDef k) {
  k.interleaveWithNext = true;
  return k;
}

// The order of the sections, and of the entries inside each, is the order in which the writer
// emits them, so moving an entry changes the written sequence. Reading looks keys up by name and
// doesn't depend on the order. A default is given as a double and narrowed to the field's type
// when stored, so it has to fit: 300 for a byte field would arrive as 44. For an array, the one
// default applies to each element unless the form is IndexDefault.
std::vector<SectionDef> Build() {
  std::vector<SectionDef> s;
  // The section name starts with PARAM_, while the other four start with PARAMS_. It is the
  // literal text used for lookup, so making it uniform would cut the reader off from existing
  // values. Two entries leave the plain form: nSingleRowNozzleDPI keeps only its sign-extended low
  // 16 bits on reading, which leaves its default of 180 unchanged, and nNozzlesAdjustArray holds
  // integers that are written as reals, so 12 goes out through WriteDouble as 12.0.
  s.push_back({"PARAM_NOZZLE_HEAD",
               {
                   K(bySelectHead, 2),
                   K(wUsableHeadNumber, 16),
                   K(wColorNumber, 4),
                   KF(nSingleRowNozzleDPI, Form::ReadAsInt16, 180),
                   K(wHeadGroupNums, 2),
                   K(wStepOffsetBase, 0),
                   K(nHeadsDistance1, 0),
                   K(nHeadsDistance2, 0),
                   K(nHeadsDistance3, 0),
                   K(nHeadsDistanceRight1, 0),
                   K(nHeadsDistanceRight2, 0),
                   K(nHeadsDistanceRight3, 0),
                   K(nHeadsYDistance, 0),
                   K(nEpson4HSelectMode, 0),
                   K(nCloseNozzleOption, 0),
                   K(nBiDirectionBase, 0),
                   K(nColorChannel, 0),
                   K(nHeadOffsetBaseLeftX, 0),
                   K(nHeadOffsetBaseRightX, 0),
                   K(wColorParity, 0),
                   K(fHeadOffsetVolt, 0),
                   K(fBaseHeadVolt, 0),
                   KF(nNozzlesAdjustArray, Form::WrittenAsReal, 0),
                   K(fSetTemperature, 35.0),
                   K(nNozzlesAdjustUnit, 360),
               }});
  // Field names double as file keys, so spellings such as bUVLightEnalbe and bFreeCleanEnale must
  // stay exactly as they are; a changed one would miss the stored value and silently give the
  // default. Apart from strPrnFileFolderPath, the entries are numeric and use the plain form. Many
  // switches default to 1 rather than 0, among them bDeletePrnAfterTaskFinish and the lamp choices
  // for each direction, so a missing key doesn't mean off.
  s.push_back({"PARAMS_PRINT",
               {
                   // Origin and margins.
                   K(nPrinterOriginPos, 0),
                   K(bStepStandard, 0),
                   K(dbXMarginWidth, 0),
                   K(dbXMarginWidthOffset, 0),
                   K(dbFenwoldXMarginWidthOffset, 0),
                   K(bYMarginWidthShowEnable, 1),
                   K(bYMarginWidthEnable, 0),
                   K(dbYMarginWidthOffset, 0),
                   K(dbYBackPrintMarginWidthOffset, 0),
                   K(dbDoubleSupplyXSpacing, 0),
                   K(dbSingleStationWidth, 0),
                   K(dbYMarginWidth, 0),
                   K(dbZMarginWidthOffset, 0),
                   K(dbZMarginWidth, 0),
                   // Data conversion and width limits.
                   K(nBitTransformationMode, 0),
                   K(nWhiteInkDotConversionMode, 0),
                   K(nHorizontalWidthLimit, 0),
                   K(nVerticalWidthLimit, 0),
                   // Colour bar.
                   K(nColorBarPosition, 0),
                   K(nColorBarWidth, 0),
                   K(nColorBarDistance, 0),
                   K(nColorBarDeepness, 0),
                   K(nColorBarMode, 0),
                   K(bFlashTankMode, 0),
                   K(dwFCBEdgeBegin, 0),
                   K(dwFCBEdgeEnd, 0),
                   K(dwFCBStartPos, 0),
                   K(dwFCBBackPrintEdgeBegin, 0),
                   K(dwFCBBackPrintEdgeEnd, 0),
                   K(dwFCBBackPrintEndPos, 0),
                   // White ink and back printing.
                   K(bWhiteInkCtrlShowEnable, 0),
                   K(bBackPrintCtrlShowEnable, 0),
                   K(nBackPrintMode, 0),
                   K(bWhiteInkEnable, 0),
                   K(bWhiteInkIndentationEnable, 0),
                   K(wWhiteInkBottomIndentation, 0),
                   K(wWhiteInkTopIndentation, 0),
                   K(wWhiteInkLeftIndentation, 0),
                   K(wWhiteInkRightIndentation, 0),
                   K(bWhiteInkBackPrint, 0),
                   K(bWhiteInkAutoFill, 0),
                   K(wWhiteInkType, 0),
                   K(wWhiteInkRepeatCount, 0),
                   K(wColorInkRepeatCount, 1),
                   K(wVarnishInkRepeatCount, 1),
                   K(wGlossOilnumber, 0),
                   K(nWhiteInkMixingWorkTime, 0),
                   K(nWhiteInkMixingIntervalTime, 0),
                   K(nColorMode, 0),
                   K(wNozzlePositionJudgment, 0),
                   K(wWhiteInkRepeatPrintMode, 0),
                   K(wWhiteInkPrintTypeMode, 0),
                   K(nWhiteInkMixingSignal, 4),
                   K(nWhiteInkMixingMode, 1),
                   // Spitting and idle pumping.
                   K(wflashFrequency, 1),
                   K(bflashSwitch, 0),
                   K(bShowflashSwitchEnable, 1),
                   K(dbMicroWidth, 1.0),
                   K(nIsFlashBeforePrintMode, 0),
                   K(wflashFrequencyBeforePrint, 0),
                   K(wflashTimesBeforePrint, 0),
                   K(wflashEachTimeBeforePrint, 0),
                   K(dwFreeTimePumpInk, 10000),
                   K(dwFreePumpInkTime, 3000),
                   K(dbFreeTimeFlash, 0),
                   K(dwFreeFlashTime, 3),
                   // Pass, feathering and skip-blank modes.
                   K(nTemplateCombinMode, 0),
                   K(nDirectionMode, 0),
                   K(bEdgeEclosionPrintEnable, 0),
                   K(bFirstPassEclosionEnable, 0),
                   K(bSeamlessEclosionEnable, 0),
                   K(dwSeamlessEclosionLine, 180),
                   K(wEclosionDstPercent, 0),
                   K(nJumpWhitePrintMode, 0),
                   K(nFirstJumpWhiteMode, 0),
                   // Task handling.
                   K(bQueuePrintEnable, 0),
                   K(bQueuePrintShowEnable, 0),
                   K(bDeletePrnAfterTaskFinish, 1),
                   K(bAutoRIPPrintTask, 0),
                   K(nRipDataPercentNeedToPrint, 50),
                   K(bDefaultSaveInkEnable, 0),
                   // Cleaning.
                   K(uOpenCleanInkPump, 0),
                   K(nCloseSoftWareActionMode, 0),
                   K(nCleanModeSelect, 0),
                   K(bAutoCleanEnable, 0),
                   K(bFreeCleanEnale, 0),
                   K(wFlashCleanFrequency, 0),
                   K(byCleaningMode, 0),
                   K(wCleaningTimeMode, 0),
                   K(wCleaningPrintCountInterval, 0),
                   K(wCleaningPrintNumInterval, 1000),
                   K(nCleaningPrintIntervalMode, 0),
                   K(dwFillInkWaitTime, 0),
                   // Ink levels, print-file folder and dot mode.
                   K(nDefaultInkLevelPerColor, 0),
                   KT(strPrnFileFolderPath, ""),
                   K(nPointMode, 0),
                   // UV lamps.
                   K(bUVLightEnalbe, 0),
                   K(dwUVLightDelayTime, 0),
                   K(dwDistanceBetweenLeftUVLightToNozzle, 0),
                   K(dwDistanceBetweenLeftUVLightToRightUVLight, 0),
                   K(dwUVLightShineRange, 0),
                   K(dbUVLightPrintEndMoveYdistance, 0),
                   K(dbUVLightPrintEndMoveYdistanceV, 0),
                   K(dbPrinterBoardLength, 100.0),
                   K(bMoveToLeftOpenLeftLight, 1),
                   K(bMoveToLeftOpenRightLight, 1),
                   K(bMoveToRightOpenLeftLight, 1),
                   K(bMoveToRightOpenRightLight, 1),
                   K(bUVWhiteOrColorMoveYMode, 1),
                   K(bVarnishOpenLeftLight, 1),
                   K(bVarnishOpenRightLight, 1),
                   K(bWhiteAndColorOpenLeftLight, 1),
                   K(bWhiteAndColorOpenRightLight, 1),
                   // Machine options.
                   K(bNozzleMoisturizerCtrlShowEnable, 0),
                   K(nReadRegisterMode, 0),
                   K(nSpecialPrinterType, 0),
                   K(nCheckPrintEndSignal, 0),
                   K(nRunMesaMachineXlimitCheckMode, 0),
                   K(bEnableNozzlesAdjust, 0),
                   K(nWriteDataMode, 0),
                   K(nHardWareMemorySizeMultiple, 1),
                   K(nPrintDataBufPoolSizeMultiple, 1),
                   K(nDecryptMode, 0),
                   K(nHeatingMode, 0),
                   K(nDataMode, 0),
                   K(bDoubleEpsonHead720Mode, 0),
                   K(bDoubleEpsonHeadHorizontal720Mode, 0),
                   K(nInkStatusCtrlShowMode, 0),
                   K(nUSBVersion, 0),
                   K(nHorMirror, 0),
                   K(nOpenPanelEnable, 1),
                   K(nSuckWindMode, 0),
                   K(nPrintQuantityDisplayMode, 0),
                   K(nReconnectOfflineMode, 0),
                   K(nMultipleImagesMode, 0),
                   K(dwJumpWhiteEndWaitTime, 0),
                   K(nCleanFileChoose, 0),
                   K(nCleanFileCount, 1),
                   K(nNetworkPrinting, 1),
                   K(nWaitYPositionMode, 0),
                   K(nPrintSpecialPictureMode, 0),
                   K(nReadPrintFileDataMode, 0),
                   K(nPrintHeadStatusMode, 0),
                   K(nPowerFailureRecoveryPrintingMode, 0),
                   K(nExternalDeviceMode, 0),
                   K(nDifferentLeaveOriginWidthMode, 0),
                   K(nSqueezeInkTime, 3),
                   K(nCommunicationType, 0),
                   K(nCloseNozzleArrangementMode, 0),
                   K(bTestPaperEnable, 0),
                   K(bTestPaperPolarity, 0),
               }});
  // The name and point mode of one index are written next to each other: szDPIName[0],
  // nDPIPointMode[0], szDPIName[1], nDPIPointMode[1] and so on, with nDPIModeNumber after the
  // whole run. The point mode defaults to its own index, so a missing nDPIPointMode[3] reads as 3;
  // the 0 in its entry isn't used.
  s.push_back({"PARAMS_HEAD",
               {
                   Interleaved(KT(szDPIName, "")),
                   KF(nDPIPointMode, Form::IndexDefault, 0),
                   K(nDPIModeNumber, 0),
               }});
  // Both defaults are the literal word "default", the path included. Code that uses
  // szMediaStorePath after reading a file without this section gets that word and not an empty
  // path.
  s.push_back({"PARAMS_PRINT_MEDIA_TYPE",
               {
                   KT(szCurMediaType, "default"),
                   KT(szMediaStorePath, "default"),
               }});
  // dbXMoveSpeed and dbYMoveSpeed are linked and alternate by index when written. The default of
  // dbJogDistance is the float 0.1 widened to double, about 0.1000000015, so it doesn't compare
  // equal to the double 0.1; with six decimals it is still written as 0.100000. Defaults such as
  // 380.228137 have no more than six decimals and so survive being written and read back. The
  // wBoardsType default of 257 needs more than eight bits: a byte field would keep only 1.
  s.push_back({"PARAMS_MOVEMENT",
               {
                   K(dbXMoveSpeedProtection, 200.0),
                   K(dbXMoveSpeedWhenReady, 200.0),
                   K(dbXMoveSpeedReposition, 200.0),
                   K(dbYMoveSpeedWhenReady, 200.0),
                   K(dbXMotorGearRate, 3.47379),
                   K(dbXMotorMMRate, 380.0),
                   K(dbXAcceDistance, 150.0),
                   K(dbYAcceDistance, 150.0),
                   K(dbYAcceDistance2, 150.0),
                   K(dwXGratingPrecision, 720),
                   K(dwXUseGratingPrecision, 720),
                   K(dwMaxDistanceOfXMove, 1800),
                   K(dbMaxDistanceOfYMove, 1800.0),
                   K(dbYMotorGearRate, 380.228137),
                   K(dbYMotorGearRate2, 380.228137),
                   K(dbZMotorGearRate, 3.47379),
                   K(uiInkstackAcceDistance, 512),
                   K(uiInkstackSpeed, 5000),
                   K(dwTimeInkstackMoveUp, 10000),
                   K(uiMaxDistanceOfInkstackMove, 50000),
                   K(uiInkstackMoveUpFlashPosition, 0),
                   K(uiInkstackMoveUpProtectHead, 0),
                   K(uiFlashPoPosition, 0),
                   K(uiXProtectPosition, 0),
                   K(dbXRunLenAddByPassLeft, 0),
                   K(dbXRunLenAddByPassRight, 0),
                   K(bIsPrintEndWaitMoveY, 1),
                   K(bIsPrintEndAutoRunPaper, 0),
                   K(dwPrintedAutoStep, 0),
                   K(dbPrintBeforeMoveOrigin, 0),
                   K(dbPrintBeforeMoveEnd, 0),
                   K(dbXMoveSpeedTest, 600.0),
                   K(nYLocateMode, 0),
                   K(dwYGratingPrecision, 720),
                   K(bIsInitYRepositionEnable, 0),
                   K(nMotoYUseMode, 0),
                   K(nIPrintEndYRepositionMode, 0),
                   K(nYMotoDirectionPol, 0),
                   K(nZMotoDirectionPol, 0),
                   Interleaved(K(dbXMoveSpeed, 200.0)),
                   K(dbYMoveSpeed, 200.0),
                   K(dbZMoveSpeed, 50.0),
                   K(dbZAcceDistance, 10.0),
                   K(dbZCurrent, 0),
                   K(dbMaxDistanceOfZMove, 100.0),
                   K(dbZFlashPosition, 0),
                   K(dbJogDistance, static_cast<double>(0.1f)),
                   KF(uiScrapingSpeed, Form::WrittenAsReal, 5000),
                   K(uiScrapingAcceDistance, 512),
                   K(wXPrintSpeedIndex, 0),
                   K(nIPrintEndXRepositionMode, 0),
                   K(nXMotoDirectionPol, 0),
                   K(wYPrintSpeedIndex, 0),
                   K(dbXPrintReturnMoveSpeed, 200.0),
                   K(nInkStackType, 0),
                   K(nFreeTimeProtectHead, 0),
                   K(nLiftingMode, 0),
                   K(dbNozzleMoisturizerXPosition, 0),
                   K(dbNozzleMoisturizerZPosition, 0),
                   K(wBoardsType, 257),
                   K(nLimitMovingYMotorMode, 0),
                   K(nAltimetryShowEnable, 0),
                   K(nAltimetryXOffset, 0),
                   K(nAltimetryYOffset, 0),
                   K(nAltimetryZOffset, 0),
                   K(dbAltimetryEndZOffset, 0),
                   K(wCylinderYPrintDirection, 0),
                   K(bTestPaperWidth, 0),
                   K(dbXMoveToTestPaperSpeed, 400.0),
                   K(uiTestPaperLeft, 0),
                   K(nTestPaperOffset, 0),
                   K(uiTestPaperRight, 0),
                   K(dbTestPaperWidthStartXPosition, 0),
                   K(dbXTestPaperAcceDistance, 0),
                   K(nYRepositionAutoMoveZMode, 0),
               }});
  // The entries hold pointers to names and default texts, not copies. These point to string
  // literals, which last for the whole program, so the table can be returned and copied freely.
  return s;
}

#undef K
#undef KF
#undef KT

}  // namespace

// Gives the distance between neighbouring elements, so each size must equal the number of bytes
// that StoreNumber and WriteElement move for that type. A larger size would leave gaps in the
// arrays, a smaller one would make elements overlap.
std::size_t ElementSize(Type t) {
  switch (t) {
    case Type::U8:
      return 1;
    case Type::U16:
    case Type::I16:
      return 2;
    case Type::I32:
    case Type::U32:
    case Type::F32:
      return 4;
    case Type::F64:
      return 8;
    // A text element is its whole field, whatever the length of the text in it: with 260-byte
    // fields, element 2 starts 520 bytes into the array.
    case Type::Text:
      return kPocTextSize;
  }
  // Each enumerator returns above. A new Type without its own case would end here, and the zero
  // would put all elements of an array at its start.
  return 0;
}

const std::vector<SectionDef>& Sections() {
  // Built on the first call, exactly once even if several threads arrive together, so it can also
  // be used during static initialisation elsewhere. The tables are constant afterwards: the
  // returned reference stays valid while the program runs, and concurrent readers need no lock.
  static const std::vector<SectionDef> sections = Build();
  return sections;
}

// The shape decides the form, not the number of elements: a fixed array of one element still gives
// "name[0]", while a scalar gives its bare name and ignores the index. Indexes are plain decimals
// without padding, so the eleventh element is "name[10]". Reader and writer both take their keys
// from here, which is what lets written values be found again.
std::string KeyName(const KeyDef& key, std::uint32_t index) {
  if (key.shape == Shape::Scalar) return key.name;
  return std::string(key.name) + "[" + std::to_string(index) + "]";
}

std::uint32_t ElementCount(const KeyDef& key, std::uint32_t channels) {
  // Describe stores a count of 0 for per-channel entries, because the length is known only at run
  // time; the caller's channel count takes its place. With 0 channels, such a key is neither read
  // nor written.
  return key.shape == Shape::PerChannel ? channels : key.count;
}

// The record must be of the type whose fields the table describes, since the offset is applied
// without a check. The index isn't checked either and must be below ElementCount; for per-channel
// keys, the array must really hold as many elements as the channel count passed there.
void* ElementAddress(void* record, const KeyDef& key, std::uint32_t index) {
  // Offsets count bytes, so the sum is made on a byte pointer.
  auto* base = static_cast<unsigned char*>(record) + key.offset;
  if (key.shape == Shape::PerChannel) {
    void* array = nullptr;
    // At this point base is the address of the pointer field, not of the data. Copying its bytes
    // avoids reading, say, a float pointer through a pointer of another type.
    std::memcpy(&array, base, sizeof array);  // the pointer field, whatever its element type
    // Callers rely on this null: ReadSection leaves the key and WriteSection emits nothing for it,
    // so an unallocated array is passed over without an error. Scalars and fixed arrays don't
    // reach this test.
    if (array == nullptr) return nullptr;
    return static_cast<unsigned char*>(array) + index * ElementSize(key.type);
  }
  // The elements lie inside the record itself: index 3 of a U16 array at offset 100 is at byte
  // 106. A scalar is asked for with index 0 and gives the field's own address.
  return base + index * ElementSize(key.type);
}

}  // namespace machinecfg
