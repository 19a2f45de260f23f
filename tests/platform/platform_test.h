// Shared set-up of the platform tests: the application object before the test, and error boxes
// recorded instead of shown (both from tests/support).
#pragma once

#include "application_test.h"

namespace platformtest {
using testsupport::ErrorBoxes;
} // namespace platformtest

#define ZOETREL_PLATFORM_TEST_MAIN(TestClass) ZOETREL_TEST_MAIN(TestClass)
