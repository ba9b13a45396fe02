// TString: the framework's stateless text operations.
//
// Every operation is a class-level function; there is no instance. Texts are
// UTF-16 (String), a "character" is one UTF-16 code unit and positions count
// from 1 where an operation returns one. Operations that depend on the
// regional settings read FormatSettings() at the moment of the call.
//
// Thread use: the operations keep no state of their own, except the random
// generator that the random operations share (guarded inside the unit).
#pragma once

#include "util/BaseCL.h"
#include "util/Types.h"

namespace tesvora {

class TString : public TBaseCL {
public:
    // --- Names and numbers ------------------------------------------------

    // Formats a person's name after AFormat, in which each of the letters F,
    // L and M (any case) stands for the first, last and middle name and every
    // other character is literal (copied upper-cased). Up to three letters
    // are used; a name that is empty drops out together with the text in
    // front of it. Without a usable format the names are joined by blanks.
    // The result is trimmed of blanks and control characters.
    [[nodiscard]] static String FormatFullName(StringView AFormat, StringView AFirstName,
                                               StringView ALastName, StringView AMiddleName);
};

} // namespace tesvora
