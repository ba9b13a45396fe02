// The account line of a rounding-difference posting.
//
// InitDiffAccountInfo looks up the hotel's difference account (the account
// of the difference type) in the hotel database and fills XP.Acc for a line
// of minus ADiff to it. True when the account was found and read; every
// failure is logged and answered with false, except one in obtaining the
// connection state or creating the query, which is raised to the caller.
#pragma once

#include "export/ExportRecords.h"
#include "util/Currency.h"

namespace tesvora {

[[nodiscard]] bool InitDiffAccountInfo(TBookKeepingExport& XP, Currency ADiff);

} // namespace tesvora
