// The rotated copy of a rotary job's print file: the shear byte by byte, the four header dialects,
// the widths, the refusals of sizes the file gets wrong, the turned size and the folder emptying.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corvane_fixture.h"
#include "drive/job/rotate_prn_rules.h"
#include "drive/printer_codes.h"

namespace {

namespace fs = std::filesystem;
namespace job = corvane::job;

std::vector<std::uint8_t> ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class RotatePrnTest : public corvanetest::CorvaneTest {
 protected:
  void SetUp() override {
    Poc().POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
    copy_ = fs::path(Folder()) / "temp" / "bottle_rt.prn";
  }

  // A source file of the dialect holding the header's sizes and the lines given (plane after plane).
  fs::path Source(int dialect, _VUNT_Prn_Image_Info h, const std::vector<std::uint8_t>& lines) {
    const fs::path path = fs::path(Folder()) / ("bottle" + std::to_string(dialect) + ".prn");
    std::uint8_t header[prn::kLargestHeader];
    h.dwMagic = dialect == 1 ? prn::kMagicVunt : 0;
    const std::size_t n = prn::EncodeHeader(dialect, h, header);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(header), static_cast<std::streamsize>(n));
    f.write(reinterpret_cast<const char*>(lines.data()), static_cast<std::streamsize>(lines.size()));
    return path;
  }
  static _VUNT_Prn_Image_Info Header(std::uint32_t width, std::uint32_t lines, std::uint32_t planeBytes,
                                     std::uint32_t colours, std::uint32_t bits = 2) {
    _VUNT_Prn_Image_Info h;
    h.dwXDpi = 720;
    h.dwYDpi = 360;
    h.dwWidth = width;
    h.dwHeight = lines;
    h.dwBytesPerLine = planeBytes;
    h.dwColorNum = colours;
    h.dwBitsPerPixel = bits;
    h.dwPassNum = 4;
    return h;
  }
  // Runs the rotation of source into the copy for a job header of the rotated sizes.
  void Rotate(const fs::path& source, const _VUNT_Prn_Image_Info& rotated) {
    CCorvanePoc& poc = Poc();
    poc.stPrnImageInfo = rotated;
    std::snprintf(poc.stTaskParam.szPrnFilePath, sizeof poc.stTaskParam.szPrnFilePath, "%s", source.c_str());
    poc.strRotateFilePath = copy_.string();
    poc.bPrintFileOpened.store(0);
    poc.DoThreadRotatePRNData_17();
  }

  fs::path copy_;
};

// Source 8 x 2 pixels, two planes; copy 8 pixels wide and 2 lines taller: pixels 0-2 move two lines
// down, 3-6 one, 7 none (t = trunc(2 - i / 4 + r + 0.5)).
TEST_F(RotatePrnTest, TheShearOfATinyImageIsByteExactFromEveryDialect) {
  const std::vector<std::uint8_t> lines = {
      0xE4, 0x1B, 0x55, 0xAA,  // line 0: plane 0 pixels 3,2,1,0,0,1,2,3; plane 1 1,1,1,1,2,2,2,2
      0xFF, 0x00, 0x00, 0xC3,  // line 1: plane 0 3,3,3,3,0,0,0,0; plane 1 0,0,0,0,3,0,0,3
  };
  const std::vector<std::uint8_t> image = {
      0x00, 0x03, 0, 0, 0x00, 0x02, 0, 0,  // line 0: pixel 7 of line 0
      0x00, 0x18, 0, 0, 0x01, 0xAB, 0, 0,  // line 1: pixels 3-6 of line 0, 7 of line 1
      0xE7, 0x00, 0, 0, 0x54, 0xC0, 0, 0,  // line 2: pixels 0-2 of line 0, 3-6 of line 1
      0xFC, 0x00, 0, 0, 0x00, 0x00, 0, 0,  // line 3: pixels 0-2 of line 1
  };
  const _VUNT_Prn_Image_Info rotated = Header(8, 4, 4, 2);
  std::vector<std::uint8_t> first;
  for (int dialect : {1, 2, 3, 4}) {
    SCOPED_TRACE(dialect);
    Rotate(Source(dialect, Header(8, 2, 2, 2), lines), rotated);
    EXPECT_EQ(Poc().POCGetLastError(), 0u);
    EXPECT_EQ(Poc().POCGetPrinterStatus(), PRINTER_STATUS_PRINTING);
    EXPECT_EQ(Poc().bPrintFileOpened.load(), 1);
    const std::vector<std::uint8_t> copy = ReadAll(copy_);
    ASSERT_EQ(copy.size(), job::kRotatedHeaderBytes + image.size());
    EXPECT_EQ(std::vector<std::uint8_t>(copy.begin() + 48, copy.end()), image);
    // The reader takes the copy's header as the 48-byte layout with the job's sizes, 2 bits.
    std::uint32_t magic = 0;
    std::memcpy(&magic, copy.data(), 4);
    EXPECT_EQ(prn::DialectOf(magic), 2);
    const _VUNT_Prn_Image_Info h = prn::ConvertHeader(2, copy.data());
    EXPECT_EQ(h.dwXDpi, 720u);
    EXPECT_EQ(h.dwYDpi, 360u);
    EXPECT_EQ(h.dwBytesPerLine, 4u);
    EXPECT_EQ(h.dwHeight, 4u);
    EXPECT_EQ(h.dwWidth, 8u);
    EXPECT_EQ(h.dwColorNum, 2u);
    EXPECT_EQ(h.dwBitsPerPixel, 2u);
    EXPECT_EQ(h.dwPassNum, 4u);
    float f = 1;
    std::memcpy(&f, copy.data() + 24, 4);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(std::vector<std::uint8_t>(copy.begin() + 40, copy.begin() + 48),
              std::vector<std::uint8_t>(8, 0));
    if (first.empty()) first = copy;
    EXPECT_EQ(copy, first);
    // The job prints the copy from now on.
    EXPECT_EQ(std::string(Poc().stTaskParam.szPrnFilePath), copy_.string());
  }
}

// Without a shift each pixel keeps its line; the source is taken in whole groups of four pixels, up
// to the copy's width.
TEST_F(RotatePrnTest, WithoutAShiftTheWidthsDecideWhatIsCopied) {
  struct Row {
    const char* what;
    std::uint32_t width, planeBytes, rotatedWidth, rotatedPlaneBytes;
    std::vector<std::uint8_t> plane;  // one line, one colour, as copied
  };
  const Row rows[] = {
      {"narrower source: blank beyond it", 8, 2, 16, 4, {0xFF, 0xFF, 0x00, 0x00}},
      {"width 6 taken as 4", 6, 2, 16, 4, {0xFF, 0x00, 0x00, 0x00}},
      {"wider source: cut at the copy's width", 16, 4, 8, 4, {0xFF, 0xFF, 0x00, 0x00}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::vector<std::uint8_t> lines(2 * r.planeBytes * 3, 0xFF);  // 3 lines of 2 planes, all ink
    Rotate(Source(2, Header(r.width, 3, r.planeBytes, 2), lines),
           Header(r.rotatedWidth, 3, r.rotatedPlaneBytes, 2));
    ASSERT_EQ(Poc().POCGetLastError(), 0u);
    const std::vector<std::uint8_t> copy = ReadAll(copy_);
    ASSERT_EQ(copy.size(), 48u + 3 * 2 * r.rotatedPlaneBytes);
    for (std::size_t k = 0; k < 6; ++k) {
      const auto at = copy.begin() + 48 + static_cast<std::ptrdiff_t>(k * r.rotatedPlaneBytes);
      EXPECT_EQ(std::vector<std::uint8_t>(at, at + r.rotatedPlaneBytes), r.plane) << "plane row " << k;
    }
  }
}

// Sizes the file or the job gets wrong stop the job before anything is written.
TEST_F(RotatePrnTest, ARefusedRotationStopsTheJobWithItsCodeAndLeavesNoCopy) {
  struct Row {
    const char* what;
    _VUNT_Prn_Image_Info source, rotated;
    std::size_t lineBytes;  // bytes of lines in the file
    bool missing = false;
  };
  const Row rows[] = {
      {"1-bit file", Header(8, 2, 1, 2, 1), Header(8, 4, 4, 2), 4},
      {"1-bit job (its bytes per plane are half)", Header(8, 2, 2, 2), Header(8, 4, 1, 2, 1), 8},
      {"bytes per plane below width / 4", Header(16, 2, 3, 2), Header(16, 4, 4, 2), 12},
      {"no colours", Header(8, 2, 2, 0), Header(8, 4, 4, 0), 0},
      {"65 colours", Header(8, 1, 2, 65), Header(8, 2, 4, 65), 130},
      {"fewer copy lines than file lines", Header(8, 4, 2, 2), Header(8, 2, 4, 2), 16},
      {"copy too large to hold", Header(8, 1, 2, 64), Header(8, 0xFFFFFFFF, 0x40000000, 64), 128},
      {"a line short", Header(8, 2, 2, 2), Header(8, 4, 4, 2), 7},
      {"a header short", Header(8, 2, 2, 2), Header(8, 4, 4, 2), 0, false},
      {"no file", Header(8, 2, 2, 2), Header(8, 4, 4, 2), 8, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CCorvanePoc& poc = Poc();
    poc.POCSetPrinterStatus(PRINTER_STATUS_PRINTING);
    poc.POCSetLastError(0);
    fs::path source = Source(2, r.source, std::vector<std::uint8_t>(r.lineBytes, 0x5A));
    if (std::string(r.what) == "a header short") fs::resize_file(source, 30);
    if (r.missing) source = fs::path(Folder()) / "gone.prn";
    Rotate(source, r.rotated);
    EXPECT_EQ(poc.POCGetLastError(), pocerror::kRotationThreadException);
    EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_ERROR_STOP);
    EXPECT_EQ(poc.bPrintFileOpened.load(), 1);
    EXPECT_FALSE(fs::exists(copy_));
    EXPECT_TRUE(!fs::exists(copy_.parent_path()) || fs::is_empty(copy_.parent_path()));
    EXPECT_EQ(std::string(poc.stTaskParam.szPrnFilePath), source.string());
  }
}

TEST_F(RotatePrnTest, TheTurnedSizeAtNoAngleIsTheImageAndAtAQuarterTurnItsSidesSwap) {
  CCorvanePoc& poc = Poc();
  poc.stPocPrintParam.stSignalPrintParam17.dbObjectDiameter = 0.3184;  // 10 columns at 254 dpi
  _VUNT_Prn_Image_Info info = Header(1, 6, 1, 1);
  info.dwXDpi = 254;
  std::uint32_t w = 0, h = 0;
  EXPECT_EQ(poc.POCCountRotatePRNWidthHeight17(info, 0, &w, &h), 1);
  EXPECT_EQ(w, 10u);
  EXPECT_EQ(h, 6u);
  // Centre (5, 3): x = 5 + Y spans 2 .. 8 with the low end held at 0; y = 3 - X spans -2 .. 8.
  EXPECT_EQ(poc.POCCountRotatePRNWidthHeight17(info, 90, &w, &h), 1);
  EXPECT_EQ(w, 8u);
  EXPECT_EQ(h, 10u);
}

TEST_F(RotatePrnTest, DeletingAFolderEmptiesNestedFoldersAndRemovesLinksWithoutFollowingThem) {
  const fs::path top = fs::path(Folder()) / "temp";
  const fs::path outside = fs::path(Folder()) / "outside";
  fs::create_directories(top / "a" / "b");
  fs::create_directories(outside);
  std::ofstream(top / "a" / "b" / "deep.prn") << "x";
  std::ofstream(top / "job~section000.emp") << "x";
  std::ofstream(outside / "keep.txt") << "keep";
  fs::create_directory_symlink(outside, top / "link");
  fs::create_symlink(outside / "keep.txt", top / "file_link");
  Poc().POCDeleteDirectory(top.string());
  EXPECT_TRUE(fs::is_directory(top));
  EXPECT_TRUE(fs::is_empty(top));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  Poc().POCDeleteDirectory((fs::path(Folder()) / "none").string());  // a missing folder: nothing
}

}  // namespace
