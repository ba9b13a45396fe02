#include "dictionary/TesvoraDef.h"

#include "dictionary/HotelSchema_gen.h"

namespace tesvora {

// Built on first use rather than while the library loads: in the DLL nothing
// that allocates this much may run under the loader lock.
const TTesvoraDef& GlobalDatabaseDef() {
    static const TTesvoraDef def;
    return def;
}

} // namespace tesvora
