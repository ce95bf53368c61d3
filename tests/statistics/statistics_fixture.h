// Pieces the statistics suites share: a task record of a job, a program folder with a Record folder,
// and reading files back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/print_task_info.h"
#include "common/prn_header.h"
#include "statistics/ravelin_result_file.h"
#include "support/temp_program_folder.h"

namespace stattest {

// Prepares the input of a statistics test and reads its outcome back. MakeTask() turns a JobSpec
// into a task record with a print file header inside, CountingFolder supplies the folder the job
// is counted in, and ParseFile() loads the saved result. The defaults describe a valid job, so a
// test sets only the fields it is about.
struct JobSpec {
  std::uint32_t xDpi = 720, yDpi = 600;
  std::uint32_t width = 1000, height = 500;
  std::uint32_t bits = 2;
  std::uint32_t dotMode = 0;
  std::int32_t passMode = 4;
};

inline __PRINT_TASK_INFO MakeTask(const JobSpec& s = {}) {
  __PRINT_TASK_INFO task;
  _VUNT_Prn_Image_Info h;
  h.dwMagic = prn::kMagicVunt;
  h.dwXDpi = s.xDpi;
  h.dwYDpi = s.yDpi;
  h.dwWidth = s.width;
  h.dwHeight = s.height;
  // The default job gives 1000 * 2 / 8 = 250 bytes; a width that does not fill whole bytes is
  // rounded down.
  h.dwBytesPerLine = s.width * s.bits / 8;
  h.dwColorNum = 4;
  h.dwBitsPerPixel = s.bits;
  h.dwReserved[0] = s.dotMode;
  std::memcpy(task.byPrnFileHeader, &h, sizeof h);
  task.stTaskParam.nPassMode = s.passMode;
  return task;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline ravelin::RavelinResult ParseFile(const std::filesystem::path& p,
                                        ravelin::ResultStatus expect = ravelin::ResultStatus::Ok) {
  const std::string bytes = ReadBytes(p);
  ravelin::RavelinResult r;
  // A wrong status fails the test but does not stop it, so the caller still gets r.
  EXPECT_EQ(
      ravelin::ParseRavelinResult({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, &r),
      expect);
  return r;
}

// A program folder whose Record folder holds an empty result file: a fresh machine that counts.
struct CountingFolder : testsupport::TempProgramFolder {
  CountingFolder() { Write("Record/RavelinResult.bin", ""); }
  std::filesystem::path Result() const { return *this / "Record/RavelinResult.bin"; }
  std::filesystem::path Backup() const { return *this / "Record/RavelinResult.bak"; }
  std::filesystem::path Log() const { return *this / "Log/Output_Ravelin_log.txt"; }
  void WriteResult(const ravelin::RavelinResult& r) const {
    Write("Record/RavelinResult.bin", ravelin::SerializeRavelinResult(r));
  }
};

}  // namespace stattest
