// Changing the process environment from a test, on both platforms.
//
// On Windows the C runtime keeps its own copy of the environment; _putenv_s
// changes that copy and the system's, so code that reads either sees the
// value. There an empty value removes the variable.
#pragma once

#include <cstdlib>
#include <string>

namespace tesvora::testing {

inline void SetEnv(const std::string& name, const std::string& value) {
#ifdef _WIN32
    (void)_putenv_s(name.c_str(), value.c_str());
#else
    (void)::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void UnsetEnv(const std::string& name) {
#ifdef _WIN32
    (void)_putenv_s(name.c_str(), "");
#else
    (void)::unsetenv(name.c_str());
#endif
}

} // namespace tesvora::testing
