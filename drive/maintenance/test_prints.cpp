// The calibration and test prints of head maintenance: the pattern file's name for the machine.
#include "drive/corvane_poc.h"
#include "drive/maintenance/test_print_rules.h"

std::string CCorvanePoc::POCMakeTestFileName(__PRINT_TYPE_DEFINED ptdPrintType, const std::string& strName) {
  return corvane::testprint::TestFileName(stPocPrintParam, static_cast<int>(ptdPrintType), strName);
}
