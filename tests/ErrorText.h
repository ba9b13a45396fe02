// The message of the framework exception an action raises, for tests that
// check what a refused operation tells its caller.
#pragma once

#include <functional>
#include <string>

#include "util/Exceptions.h"

namespace tesvora {

// The message as UTF-8, or "<no error>" when the action raised nothing.
inline std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return ToUtf8(e.Message());
    }
    return "<no error>";
}

} // namespace tesvora
