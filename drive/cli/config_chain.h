// The configuration chain of the main program's start-up, for the service programs over the library:
// the readers in the main program's order, the first failure named with the main program's own text.
// The Y step table is optional and its result is not looked at; the main program then writes it back
// (POCWriteMoveYStepPulse), which a program that only reads leaves out.
#pragma once

#include <cstdio>
#include <string>

#include "drive/corvane_poc.h"

namespace corvanecli {

inline bool ReadConfigurationChain(CCorvanePoc& poc, const std::string& folder) {
  auto fail = [](const char* text) {
    std::fprintf(stderr, "%s\n", text);
    return false;
  };
  std::string language, name;
  int show = 0;
  if (!poc.POCReadMirrow(folder, language, name, show)) return fail("读取语言配置文件失败");
  if (!poc.POCGoReadVersionManagerParam(folder)) return fail("读取版本配置文件失败");
  if (!poc.POCReadConfigIni(folder, name)) return fail("读取CFG配置文件失败");
  __POC_PRINT_PARAM& p = *poc.POCGetPrintParam();
  if (!poc.POCReadPrintOffset(folder)) return fail("读取偏移配置文件失败");
  if (!poc.POCReadMediaIni(folder, p.szMediaStorePath, p.szCurMediaType)) return fail("读取材料配置文件失败");
  if (!poc.POCReadSignalConfigIni(folder)) return fail("读信号配置文件失败");
  if (!poc.POCReadSignalParametersfile(folder)) return fail("读特殊打印机参数文件失败");
  poc.POCReadMoveYStepPulse();
  return true;
}

}  // namespace corvanecli
