// Values that the export objects hold by 32-bit reference: counted texts
// (the VAT codes) and the connection state.
//
// The hotel system keeps such texts in its own memory; the preparation plays
// that part with one process-wide store below 4 GiB, so that the references
// fit the objects' 32-bit fields in every build. Equal texts share one
// stored copy (the library only reads them), so preparing objects again and
// again does not grow the store beyond the distinct texts.
//
// A connection state lives wherever the pool made it, which in a 64-bit
// build is usually above 4 GiB; the object's FState then holds a small
// handle that StateOfReference turns back into the state.
//
// Lifetime: texts and handles stay valid until the process ends.
// Failure: std::bad_alloc when the text store is full.
// Threads: unguarded, main thread only, like the export objects.
#pragma once

#include "export/ExportRecords.h"
#include "util/Types.h"

namespace tesvora {

class TXState;

// The counted text for `text`; 0 for the empty text.
[[nodiscard]] HostRef HostText(StringView text);

// The 32-bit reference for a state (0 for none): its address where that
// fits 32 bits, otherwise a handle.
[[nodiscard]] HostRef StateReference(TXState* state);
// The state behind a reference made by StateReference; null for 0 or a
// reference that was never handed out.
[[nodiscard]] TXState* StateOfReference(HostRef reference);

} // namespace tesvora
