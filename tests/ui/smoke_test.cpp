/*
 * Passes if an application object can be built and destroyed without a face.
 */
#include <gtest/gtest.h>
#include "ui/ui.h"
TEST(Smoke, Builds) { ui::Application app; }
