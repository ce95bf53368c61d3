// The statistics plug-in as the print-drive library runs it: Thornby.so loaded by its factory, whole jobs
// through POCPrintImage on the simulated board with the real read, process, write and action threads,
// and the result file read back byte by byte: the job's resolution, the ink its bits give, its area.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/atomic_file.h"
#include "corvane_fixture.h"
#include "drive/printer_codes.h"
#include "statistics/ravelin_result_file.h"
#include "support/prn_file_writer.h"
#include "ui/application.h"
#include "ui/headless.h"

namespace {
namespace statsjob {

namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 1200, kLines = 600, kDpi = 720;

std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

double DoubleAt(const std::string& file, std::size_t at) {
  double v = 0;
  if (at + sizeof v <= file.size()) std::memcpy(&v, file.data() + at, sizeof v);
  return v;
}

// The file's totals of resolution row 0.
struct RowZero {
  std::int32_t count = -1;
  std::string name;
  std::array<double, ravelin::kChannels> completedInk{}, otherInk{};
  double printedArea = 0, unprintedArea = 0;
  std::string areaText;
};

RowZero ReadRowZero(const std::string& file) {
  RowZero r;
  if (file.size() < ravelin::ResultFileSize(1)) return r;
  std::memcpy(&r.count, file.data() + ravelin::kCountOffset, sizeof r.count);
  r.name = file.c_str() + ravelin::kNamesOffset;
  r.areaText = file.c_str() + ravelin::kAreaTextOffset;
  const std::size_t tables = ravelin::kNamesOffset + ravelin::kTextSize * static_cast<std::size_t>(r.count);
  for (int c = 0; c < ravelin::kChannels; ++c) {
    r.completedInk[static_cast<std::size_t>(c)] =
        DoubleAt(file, tables + ravelin::kCompletedInkAfterNames + 8 * static_cast<std::size_t>(c));
    r.otherInk[static_cast<std::size_t>(c)] =
        DoubleAt(file, tables + ravelin::kOtherInkAfterNames + 8 * static_cast<std::size_t>(c));
  }
  r.printedArea = DoubleAt(file, tables + ravelin::kPrintedAreaAfterNames);
  r.unprintedArea = DoubleAt(file, tables + ravelin::kUnprintedAreaAfterNames);
  return r;
}

// The ink of one colour of the job's file, pixel by pixel: every line and colour holds other bytes
// (the test-support pattern), so a line counted twice or in another colour's place shows. At dot
// mode 0 a 2-bit pixel of value 1 is a 3 pL drop, 2 a 7 pL drop and 3 all three (14 + 7 + 3 pL).
double JobInk(const _VUNT_Prn_Image_Info& h, std::uint32_t colour) {
  std::uint64_t full = 0, high = 0, low = 0;
  for (std::uint32_t y = 0; y < h.dwHeight; ++y)
    for (const std::uint8_t b : testsupport::ExpectedRow(h, y, colour))
      for (int k = 0; k < 4; ++k) {
        const unsigned v = (b >> (2 * k)) & 3u;
        full += v == 3;
        high += (v & 2u) != 0;
        low += (v & 1u) != 0;
      }
  return (static_cast<double>(full) * 14 + static_cast<double>(high) * 7 + static_cast<double>(low) * 3) *
         1e-9;
}

bool CutStatisticsSave(const fs::path&, const fs::path& final) {
  return !final.filename().string().starts_with("RavelinResult.");
}

// The printer object with a scheduler that takes a completed job (6 -> 7) the moment it is reported,
// before the action thread's exit has run: the job still counts as completed.
class EagerlyTakenPoc : public CCorvanePoc {
 public:
  ~EagerlyTakenPoc() {
    m_bIsExitSoft.store(1);
    m_ThreadOwner.CloseAndJoin();
  }
  int POCSetPrinterStatus(std::uint32_t status) override {
    const int r = CCorvanePoc::POCSetPrinterStatus(status);
    if (status == PRINTER_STATUS_JOB_DONE) CCorvanePoc::POCSetPrinterStatus(PRINTER_STATUS_JOB_DONE_SEEN);
    return r;
  }
};

class StatisticsJobTest : public corvanetest::CorvaneTest {
 protected:
  StatisticsJobTest() : app_(std::make_unique<ui::Headless>()) {}
  ~StatisticsJobTest() override { DestroyPoc(); }

  void SetUp() override {
    MakePoc<EagerlyTakenPoc>();
    folder_.CopyFromDefault("Record");  // the shipped empty result file: a fresh machine counts
    PrepareWholeJobs();
    ASSERT_EQ(Poc().InitRavelinProc(), 1);  // Thornby.so of the program folder, by its factory
    ASSERT_NE(Poc().m_pThornby, nullptr);
    __POC_PRINT_PARAM& c = Config();
    ASSERT_NE(c.stVersionManagerParam.wHeadType, 0);  // the plug-in sets its drop volumes
    PlainPassRecords();  // feathering, for one, would thin the dots at the band edges
    Poc().m_bIsXRepositionOut.store(1);
    Poc().m_bYRepositionExit.store(1);

    header_ = testsupport::MakePrnHeader(kWidth, kLines, c.wColorNumber);
    header_.dwXDpi = header_.dwYDpi = kDpi;
    header_.dwPassNum = 1;
    const fs::path path = folder_ / "jobs/job.prn";
    fs::create_directories(path.parent_path());
    testsupport::PrnFileWriter(1, header_).WriteWhole(path);
    // 720 dpi on the 360-dpi heads takes two passes per band; a calibrated machine's pass order has the
    // second read the odd lines (the shipped all-zero table reads the even lines twice, the odd never).
    c.nYReadDataOffset1x[1] = 0;
    c.nYReadDataOffset1x[2] = 1;
    std::memcpy(task_.byPrnFileHeader, &header_, sizeof header_);
    task_.stTaskParam.ptdPrintType = PRINT_TYPE_NORMAL;
    task_.stTaskParam.nPassMode = 1;
    task_.stTaskParam.uiSerialNumber = 44;
    std::snprintf(task_.stTaskParam.szPrnFilePath, sizeof task_.stTaskParam.szPrnFilePath, "%s",
                  path.c_str());
  }

  // Starts the job and pumps the UI (the plug-in's message boxes come from the action thread) until the
  // printer is ready and every thread ended.
  void RunJob() {
    CCorvanePoc& p = Poc();
    ASSERT_EQ(p.POCPrintImage(&task_), 1) << p.POCGetLastError();
    ASSERT_TRUE(Face().RunUntil(
        [&] {
          return p.m_bIsEndReadDataProcessThread.load() == 1 && p.m_bIsEndDataProcessThread.load() == 1 &&
                 p.m_bIsEndWriteDataThread.load() == 1 && p.m_bIsEndActionProcessThread.load() == 1 &&
                 p.m_bJobActive.load() == 0 && p.POCGetPrinterStatus() == PRINTER_STATUS_READY;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(p.POCGetLastError(), 0u);
    EXPECT_TRUE(Face().Failures().empty());
  }
  ui::Headless& Face() { return static_cast<ui::Headless&>(app_.GetFace()); }

  fs::path Result() const { return folder_ / "Record/RavelinResult.bin"; }
  fs::path Backup() const { return folder_ / "Record/RavelinResult.bak"; }

  ui::Application app_;
  _VUNT_Prn_Image_Info header_;
  __PRINT_TASK_INFO task_;
};

TEST_F(StatisticsJobTest, APrintedJobIsCountedWithTheInkOfItsBitsAndItsArea) {
  ASSERT_EQ(FileBytes(Result()), "");
  RunJob();

  const std::string file = FileBytes(Result());
  ASSERT_EQ(file.size(), ravelin::ResultFileSize(1));
  EXPECT_EQ(FileBytes(Backup()), file);
  const RowZero r = ReadRowZero(file);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.name, "720*720");
  ASSERT_EQ(Poc().nBandPassCount, 2);
  // The count takes each processed plane after the head split: each line of each colour once.
  for (std::uint32_t c = 0; c < header_.dwColorNum; ++c) {
    EXPECT_GT(r.completedInk[c], 0.0) << "colour " << c;
    EXPECT_NEAR(r.completedInk[c], JobInk(header_, c), 1e-12) << "colour " << c;
    EXPECT_EQ(r.otherInk[c], 0.0) << "colour " << c;
  }
  for (std::size_t c = header_.dwColorNum; c < ravelin::kChannels; ++c) EXPECT_EQ(r.completedInk[c], 0.0);
  // The job prints in more passes than its pass mode (one band is shorter than the image): its printed
  // area is still the image's.
  EXPECT_GT(Poc().m_nPrintedPass.load(), task_.stTaskParam.nPassMode);
  const double area = (kWidth / 720.0 * 0.0254) * (kLines / 720.0 * 0.0254);
  EXPECT_NEAR(r.printedArea, area, 1e-12);
  EXPECT_NEAR(std::stod(r.areaText), area, 1e-6);
  EXPECT_EQ(r.unprintedArea, 0.0);
}

TEST_F(StatisticsJobTest, ACutBeforeTheSavesRenameLeavesTheOldFilesWholeAndTheNextJobCountsOn) {
  RunJob();
  const std::string before = FileBytes(Result()), backup = FileBytes(Backup());
  ASSERT_EQ(before.size(), ravelin::ResultFileSize(1));

  Face().AnswerMessageBox(ui::IDOK, "Output_Ravelin Save Error!");
  atomicfile::SetBeforeRenameHookForTests(&CutStatisticsSave);
  RunJob();
  atomicfile::SetBeforeRenameHookForTests(nullptr);
  EXPECT_EQ(FileBytes(Result()), before);
  EXPECT_EQ(FileBytes(Backup()), backup);
  EXPECT_EQ(Face().MessageBoxes().size(), 1u);

  RunJob();
  const RowZero r = ReadRowZero(FileBytes(Result()));
  EXPECT_EQ(r.count, 1);
  EXPECT_NEAR(r.completedInk[3], 2 * JobInk(header_, 3), 1e-12);
}

}  // namespace statsjob
}  // namespace
