// The reader as the system gets it: Garnock.so loaded by name from a program folder of the test's own
// (with the built save-ink patterns), created through its factory and deleted through slot 0.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/dynamic_library.h"
#include "platform/file_mapping.h"
#include "platform/last_error.h"
#include "reader/garnock_virtual.h"
#include "support/prn_file_writer.h"
#include "support/reader_plugin.h"
#include "support/temp_program_folder.h"

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.CopyFromDefault("SpecialPRN");
    reader_ = testsupport::LoadReader(&library_);
    ASSERT_TRUE(reader_);
  }
  void TearDown() override {
    reader_.reset();
    platform::SetAllocationGranularity(0);
    platform::clock::SetScale(1.0);
  }

  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

  // Reads a row and compares it with what the writer put there.
  ::testing::AssertionResult RowMatches(const _VUNT_Prn_Image_Info& h, int line, int colour) {
    std::vector<std::uint8_t> got(h.dwBytesPerLine, 0xCD);
    if (reader_->ReadColorRow(line, got.data(), colour) != 1) {
      return ::testing::AssertionFailure()
             << "line " << line << " colour " << colour << " not read, error " << platform::LastError();
    }
    if (got !=
        testsupport::ExpectedRow(h, static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(colour))) {
      return ::testing::AssertionFailure() << "line " << line << " colour " << colour << " has wrong bytes";
    }
    return ::testing::AssertionSuccess();
  }

  testsupport::TempProgramFolder folder_;
  platform::Library library_;
  std::unique_ptr<CGarnockVirtual> reader_;
};
