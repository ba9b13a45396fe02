// The export of one business day from the hotel database, as the hotel
// system's night audit runs it.
//
// Both export objects are prepared from the hotel settings (InitValues of
// the preparation); the postings of the day come from a query that returns,
// per journal line, the account information that InitAccountInfo reads plus
// the line's Amount and VATAmount (money); the debtor lines come from a
// query whose columns are named after the invoice object's fields
// (FLineDate, FAmount, FFirstName, ...). Both queries get the day as the
// parameters :DayStart and :DayEnd (midnight and the next midnight) and
// :Date (the same as :DayStart); every value travels as a parameter. Then
// the exported functions write the journal (with its rounding-difference
// line from the footer) and the debtor file, in the host's order.
//
// The connection is the one the database user file names (TESVORA_HOME);
// the caller points the framework at it before.
//
// Failure: raises (std::runtime_error or the framework's Exception) before
// any file is written for settings that cannot be read, a query that fails,
// an unknown parameter, or a column that is missing or unknown. Failures
// while writing are counted in the report (calls answering false, journals
// that do not balance) and logged by the library as usual.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>

#include "RunReport.h"
#include "util/Currency.h"
#include "util/Types.h"

namespace tesvora::tools {

struct TDayExportOptions {
    TDateTime Date = 0;
    // Export into the period folders of the settings instead of the day's.
    bool PeriodPath = false;
    // The queries; empty: the default queries of the demo database.
    String PostingsSql;
    String InvoicesSql;
    // Export folder for both files, in place of the folder settings.
    std::optional<std::filesystem::path> OutFolder;
    // Current folder during the run: the daily log goes to its Logs folder.
    std::optional<std::filesystem::path> WorkFolder;
    // The difference a journal may show before its rounding line; none:
    // half a hundredth per line written, what rounding each line explains.
    std::optional<Currency> Tolerance;
    // A larger difference is reported without failing the run.
    bool AllowUnbalanced = false;
    // Progress of long runs ("N of M postings") goes here when set: on a
    // terminal rewritten in place, elsewhere (a log) as a whole line at most
    // every ProgressEvery, and once more at the end.
    std::ostream* Progress = nullptr;
    size_t ProgressFrom = 5000; // postings
    bool ProgressInPlace = false;
    std::chrono::steady_clock::duration ProgressEvery = std::chrono::seconds(5);
    std::function<std::chrono::steady_clock::time_point()> ProgressClock =
        std::chrono::steady_clock::now;
};

// The default queries (on the demo database's Transactions, Accounts,
// Customer, Invoices and Countries).
[[nodiscard]] String DefaultPostingsSql();
[[nodiscard]] String DefaultInvoicesSql();

[[nodiscard]] TRunReport RunDayExport(const TDayExportOptions& options);

} // namespace tesvora::tools
