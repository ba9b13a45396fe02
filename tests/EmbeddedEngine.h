// Tests of the embedded engine (the SQLite driver) run where it is built:
// natively. The Windows build has no SQLite; the DLL reaches its database
// through ODBC, which the ODBC suites test on both sides.
#pragma once

#include <gtest/gtest.h>

#ifdef TESVORA_EMBEDDED_ENGINE
inline constexpr bool kEmbeddedEngineBuilt = true;
#define TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE() ((void)0)
#else
inline constexpr bool kEmbeddedEngineBuilt = false;
#define TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE()                                                     \
    GTEST_SKIP() << "the embedded engine (SQLite) is built natively only; Windows reaches its "    \
                    "database through ODBC"
#endif
