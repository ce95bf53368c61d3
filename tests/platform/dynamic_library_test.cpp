/*
 * Checks loading a plugin by its DLL name from the program folder, from the bare library and
 * symbol lookup up to objects that are owned and freed. Each test works in a temporary program
 * folder, into which the sample plugin is copied where one is needed. The LoadObject tests measure
 * ownership through a counter exported by the plugin itself, read as a difference from its value
 * at set-up. Inner scopes end the owner's life before the counter is read again.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "sample_interface.h"
#include "support/temp_program_folder.h"

TEST(DynamicLibrary, LoadsDllNameFromProgramFolderAndFindsFactory) {
  testsupport::TempProgramFolder folder;
  // The copy is named Sample.so because a request for Sample.dll is mapped to that name, whatever
  // the case of the extension.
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

// The loader's outcomes: every failure names its reason and leaves no object behind; an object is
// owned at once and freed the way its interface asks.
class LoadObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(SAMPLE_PLUGIN, folder_ / "Sample.so");
    auto lib = platform::Library::Load("Sample.dll");
    ASSERT_TRUE(lib.has_value()) << platform::LoadError();
    live_ = lib->Function<SampleLiveObjects_Fn>("SampleLiveObjects");
    ASSERT_NE(live_, nullptr);
    before_ = live_();  // the library stays loaded: an object kept by an earlier test still counts
  }
  // Objects made since set-up and not yet freed: if an earlier test left one behind, before_ is 1,
  // and a raw count of 2 gives 1 here.
  int Live() const { return live_() - before_; }
  testsupport::TempProgramFolder folder_;
  SampleLiveObjects_Fn live_ = nullptr;
  int before_ = 0;
};

TEST_F(LoadObjectTest, FailuresSayWhyAndKeepNothing) {
  // One case for each stage that can fail: opening the library, finding the factory, and running
  // it.
  const struct {
    const char* dll;
    const char* factory;
    const char* reason;
  } cases[] = {
      {"Absent.dll", "CreateObject_SAMPLEOBJECT", "cannot load Absent.dll: "},
      {"Sample.dll", "NoSuchFactory", "Sample.dll has no NoSuchFactory"},
      {"Sample.dll", "CreateObject_SAMPLEFAILS", "Sample.dll could not make its object"},
  };
  for (const auto& c : cases) {
    const auto loaded = platform::LoadObject<SampleObject>(c.dll, c.factory);
    EXPECT_FALSE(loaded) << c.factory;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the text after "cannot load Absent.dll: " is left open.
    EXPECT_EQ(loaded.error.rfind(c.reason, 0), 0u) << loaded.error;
    EXPECT_EQ(Live(), 0) << c.factory << ": an object made beside a failure is freed";
  }
}

TEST_F(LoadObjectTest, OwnsTheObjectAndFreesItThroughItsInterface) {
  {
    auto loaded = platform::LoadObject<SampleObject>("Sample.dll", "CreateObject_SAMPLEOBJECT");
    ASSERT_TRUE(loaded) << loaded.error;
    EXPECT_TRUE(loaded.error.empty() && loaded.warning.empty());
    EXPECT_EQ(loaded.object->Value(), 7);
    EXPECT_NE(loaded.library.Symbol("SampleLiveObjects"), nullptr) << "the library's other exports";
    EXPECT_EQ(Live(), 1);
  }
  EXPECT_EQ(Live(), 0) << "deleted through the virtual destructor";
  {
    // This interface has no destructor to delete through, so the third argument names the library
    // function that frees the object.
    auto loaded = platform::LoadObject<SampleNoDestructor>("Sample.dll", "CreateObject_SAMPLENODESTRUCTOR",
                                                           "DestroyObject_SAMPLENODESTRUCTOR");
    ASSERT_TRUE(loaded) << loaded.error;
    EXPECT_EQ(loaded.object->Value(), 8);
  }
  EXPECT_EQ(Live(), 0) << "freed by the library's destroy function";
}

// A holder that lets go of its old object before the new one is made finds the factory first.
TEST_F(LoadObjectTest, AFactoryFoundOnceMakesAnObjectEachTimeItRuns) {
  const auto missing = platform::FindFactory<SampleObject>("Sample.dll", "NoSuchFactory");
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.error, "Sample.dll has no NoSuchFactory");
  EXPECT_EQ(Live(), 0) << "nothing runs before Make";
  const auto factory = platform::FindFactory<SampleObject>("Sample.dll", "CreateObject_SAMPLEOBJECT");
  ASSERT_TRUE(factory) << factory.error;
  {
    auto first = factory.Make();
    auto second = factory.Make();
    // Two calls on one factory must give two separate objects, each with its own owner, so the
    // count reaches 2 and falls to 0 after the scope.
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.object.get(), second.object.get());
    EXPECT_EQ(Live(), 2);
  }
  EXPECT_EQ(Live(), 0);
  const auto fails = platform::FindFactory<SampleObject>("Sample.dll", "CreateObject_SAMPLEFAILS");
  // Finding this factory succeeds because the export exists; the failure shows only when Make runs
  // it.
  ASSERT_TRUE(fails);
  EXPECT_EQ(fails.Make().error, "Sample.dll could not make its object");
  EXPECT_EQ(Live(), 0);
  const auto noDestructor = platform::FindFactory<SampleNoDestructor>(
      "Sample.dll", "CreateObject_SAMPLENODESTRUCTOR", "DestroyObject_SAMPLENODESTRUCTOR");
  ASSERT_TRUE(noDestructor && noDestructor.warning.empty());
  // The result of Make is a temporary that dies at the end of this statement, so the object is
  // already freed when the next line counts.
  EXPECT_EQ(noDestructor.Make().object->Value(), 8);
  EXPECT_EQ(Live(), 0) << "freed by the library's destroy function";
}

TEST_F(LoadObjectTest, WithoutItsDestroyFunctionAnObjectIsKeptButNeverDeletedWrongly) {
  {
    auto loaded = platform::LoadObject<SampleNoDestructor>("Sample.dll", "CreateObject_SAMPLENODESTRUCTOR",
                                                           "NoDestroy");
    // A missing destroy function is reported as a warning and not as an error, so the object is
    // still handed over and usable.
    ASSERT_TRUE(loaded) << loaded.error;
    EXPECT_EQ(loaded.warning, "Sample.dll has no NoDestroy; its object will not be freed");
  }
  // The object outlives this test on purpose, which is why the fixture counts from a starting
  // value and not from zero.
  EXPECT_EQ(Live(), 1) << "left alone rather than deleted through an interface without a destructor";
}
