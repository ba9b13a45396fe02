// EDatabaseError: the error of the data-access layer (a field or parameter
// that does not exist, an operation in the wrong dataset state, a value that
// a field refuses). Messages name the dataset when it has a name.
#pragma once

#include "util/Exceptions.h"

namespace tesvora {

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

} // namespace tesvora
