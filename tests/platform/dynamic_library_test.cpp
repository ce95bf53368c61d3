#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dynamic_library.h"
#include "support/temp_program_folder.h"

TEST(DynamicLibrary, LoadsDllNameFromProgramFolderAndFindsFactory) {
  testsupport::TempProgramFolder folder;
  std::filesystem::copy_file(SAMPLE_PLUGIN, folder / "Sample.so");
  EXPECT_EQ(platform::Library::PathFor("Sample.dll"), folder.Path() / "Sample.so");
  EXPECT_EQ(platform::Library::PathFor("Sample.DLL"), folder.Path() / "Sample.so");
  auto lib = platform::Library::Load("Sample.dll");
  ASSERT_TRUE(lib.has_value()) << platform::LoadError();
  auto factory = lib->Function<int (*)(int*)>("CreateObject_SAMPLE");
  ASSERT_NE(factory, nullptr);
  int value = 0;
  EXPECT_EQ(factory(&value), 1);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(lib->Symbol("NoSuchFactory"), nullptr);
}

TEST(DynamicLibrary, MissingPluginIsAnErrorNotACrash) {
  testsupport::TempProgramFolder folder;
  EXPECT_FALSE(platform::Library::Load("Absent.dll").has_value());
  EXPECT_FALSE(platform::LoadError().empty());
}
