// An export run: what the hotel system would put into its export objects for
// one export, read from a JSON file, and the replay of that run through the
// library's exports in the host's order.
//
// The file:
//   {
//     "export":      { <TFinancialExport fields, shared by both families> },
//     "bookkeeping": { "export": { <more fields> }, "lines": [ { <Acc fields> } ] },
//     "invoice":     { "export": { <invoice object fields> }, "lines": [ { ... } ] }
//   }
// Field names are those of the host's records (FSysDate, FXFilePath, Code,
// SumAmount, FFirstName, ...). Amounts are decimal texts ("1250.00"), dates
// "YYYY-MM-DD", Booleans true/false, FDecSep a one-character text. Each
// bookkeeping line starts from an empty Acc record whose DateStamp is the
// export's FSysDate; invoice lines change the invoice object field by field,
// as a host refilling it would. Unknown fields and wrong types are errors.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunReport.h"

namespace tesvora::tools {

struct TRunOptions {
    std::filesystem::path RunFile;
    // Export folder for both families (instead of the file's FXFilePath).
    std::optional<std::filesystem::path> OutFolder;
    // Current folder during the run: the daily log goes to its Logs folder.
    std::optional<std::filesystem::path> WorkFolder;
};

// Raises std::runtime_error with a message naming the offending field.
[[nodiscard]] TRunReport RunExport(const nlohmann::json& run, const TRunOptions& options);

} // namespace tesvora::tools
