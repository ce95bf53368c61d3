// Wendrel.so as the board command library uses it: made by its factory, bound, told the head type
// and the wave parameters, and asked for the wave mode.
#include <gtest/gtest.h>

#include <memory>

#include "outside/wendrel/wendrel_manager.h"
#include "platform/dynamic_library.h"
#include "support/temp_program_folder.h"

namespace {

TEST(WendrelTest, AnswersTheCallsOfTheBoardCommandLibrary) {
  testsupport::TempProgramFolder folder;
  const auto library = platform::Library::Load("Wendrel.dll");
  ASSERT_TRUE(library) << platform::LoadError();
  const auto create = library->Function<PFN_CreateObject_WENDRELMANAGER>(kWendrelFactoryName);
  ASSERT_TRUE(create);
  EXPECT_EQ(create(nullptr), 0);
  CWendrelManager* object = nullptr;
  ASSERT_NE(create(&object), 0);
  std::unique_ptr<CWendrelManager> wave(object);

  EXPECT_NE(wave->Bind(nullptr, nullptr), 0);
  EXPECT_NE(wave->SetHeadType(257), 0);
  EXPECT_NE(wave->SetWaveParam(3, 1.5f), 0);
  std::uint16_t mode = 0xFFFF;
  EXPECT_NE(wave->SetWaveMode(16960, 0x12345, &mode), 0);
  EXPECT_EQ(mode, 0x2345) << "the DC component's low 16 bits";
  EXPECT_NE(wave->SetWaveMode(16960, 0, nullptr), 0);
}

}  // namespace
