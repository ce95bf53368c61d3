// The reader fixture with what the feathering suites share: the built grey template in the program
// folder, print files of given pixels, packed-pixel access, and the template library's test hooks
// (the reader and the test share one template.so, so the hooks reach the reader's builds).
#pragma once

#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "outside/template/template_library.h"
#include "reader_fixture.h"

class FeatheringTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    TemplateTestReset();
  }
  void TearDown() override {
    TemplateTestReset();
    ReaderTest::TearDown();
  }

  static unsigned Pixel(const std::uint8_t* row, std::size_t x, unsigned bits) {
    const std::size_t bit = x * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
  }

  // Random bytes for lines × colours × bytes per line, padding bits included.
  static std::vector<std::uint8_t> RandomData(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out(bytes);
    for (auto& b : out) b = static_cast<std::uint8_t>(random());
    return out;
  }

  // A dialect-1 print file with the given data (lines one after another, colours within a line).
  std::string WriteJob(const std::string& rel, const _VUNT_Prn_Image_Info& h,
                       const std::vector<std::uint8_t>& data) {
    std::string bytes(64, '\0');
    std::memcpy(bytes.data(), &h, 64);
    bytes.append(reinterpret_cast<const char*>(data.data()), data.size());
    folder_.Write(rel, bytes);
    return PathOf(rel);
  }

  static std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  static ::testing::AssertionResult InitsMatchReleases() {
    int inits = -1, releases = -2;
    TemplateTestCounts(&inits, &releases);
    if (inits == releases) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << inits << " initialises, " << releases << " releases";
  }
};
