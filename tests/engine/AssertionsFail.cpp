#include "tests/ui/AssertionsFailTests.h"

// A framework assertion fails the engine test that trips it.
[[maybe_unused]] static auto* const assertionsFail = testing::AddGlobalTestEnvironment (new AssertionsFailTests);
