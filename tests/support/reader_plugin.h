// The reader plug-in as the system gets it, for the suites that read through it: Garnock.so of the
// test's program folder, made by its factory and deleted through slot 0.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/dynamic_library.h"
#include "reader/garnock_virtual.h"

namespace testsupport {

// Null, and a failed test, when the plug-in does not load or its factory does not answer 1 with a
// reader. library, when given, gets the plug-in for its other exports.
inline std::unique_ptr<CGarnockVirtual> LoadReader(platform::Library* library = nullptr) {
  auto loaded = platform::LoadObject<CGarnockVirtual>("Garnock.dll", "CreateObject_GARNOCKVIRTUAL");
  EXPECT_TRUE(loaded) << loaded.error;
  EXPECT_EQ(loaded.made, 1);
  if (library != nullptr) *library = loaded.library;
  return std::move(loaded.object);
}

}  // namespace testsupport
