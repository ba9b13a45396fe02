// What an export run did, for both ways of running one (the replay of a run
// file and the export of a day from the hotel database): the exports called
// and their answers, the files written, the balance of every journal, and
// the lines the run added to the daily log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "export/ExportRecords.h"
#include "util/Currency.h"
#include "util/Types.h"

namespace tesvora::tools {

// Consecutive calls of one export are counted together.
struct TCallCount {
    std::string Export;
    size_t True = 0;
    size_t False = 0;
};

// The sum of the posted amounts of a journal file, read back from the file.
struct TJournalBalance {
    std::filesystem::path File;
    size_t Lines = 0;
    Currency Sum;
    // Lines whose amount column could not be read; the sum leaves them out.
    size_t Unreadable = 0;
    [[nodiscard]] bool Balances() const { return Unreadable == 0 && Sum == Currency(); }
};

// A journal whose amounts were off by more than rounding explains before
// the footer posted the difference to the rounding-difference account.
struct TUnbalancedJournal {
    std::filesystem::path File;
    Currency Diff;
    Currency Tolerance;
};

// The exit status of a run: every call true and every journal balancing
// before its rounding line, a call answering false or a journal file that
// does not sum to zero, a difference larger than rounding explains.
enum TRunStatus : int { rsSucceeded = 0, rsFailed = 3, rsUnbalanced = 4 };

struct TRunReport {
    // What the export objects were prepared with, one fact a line.
    std::vector<std::string> Prepared;
    std::vector<TCallCount> Calls;
    std::vector<std::filesystem::path> Files; // export files written, in opening order
    std::vector<TJournalBalance> Journals;    // one per bookkeeping file
    std::vector<std::string> LogLines;        // lines the run added to the daily log
    std::vector<TUnbalancedJournal> Unbalanced;
    // The operator accepts journals that do not balance before their
    // rounding line: they are reported but do not fail the run.
    bool UnbalancedAllowed = false;

    void Call(const char* exportName, bool result);
    [[nodiscard]] bool AllTrue() const;
    // Every call answered true and every journal balances, before its
    // rounding line as well unless the operator allowed otherwise.
    [[nodiscard]] bool Succeeded() const;
    [[nodiscard]] TRunStatus Status() const;
    // The differences of the open journal files, before their footers post
    // them: those beyond `tolerance` (or beyond rounding, without one) go to
    // Unbalanced.
    void NoteUnbalancedJournals(const std::optional<Currency>& tolerance);
};

// Lines of a file without their line ends (CR LF or LF).
[[nodiscard]] std::vector<std::string> ReadLines(const std::filesystem::path& path);
// The same lines one at a time, none kept (for files of any size).
void ForEachLine(const std::filesystem::path& path,
                 const std::function<void(const std::string&)>& visit);

// The posted-amount column of every line of a journal file written with the
// quoted-comma separator and `decSep` in amounts, summed. `trailingColumns`
// is the number of optional columns after the VAT column.
[[nodiscard]] TJournalBalance ReadJournalBalance(const std::filesystem::path& file, Char decSep,
                                                 int trailingColumns);
// The optional columns a journal line of this object carries after its VAT.
[[nodiscard]] int JournalTrailingColumns(const TFinancialExport& XP);

// The files of the open bookkeeping or invoice writer, in the order they
// were opened; none without a writer.
[[nodiscard]] std::vector<std::filesystem::path> OpenBookKeepingFiles();
[[nodiscard]] std::vector<std::filesystem::path> OpenInvoiceFiles();

// The daily log of today: lines added since construction.
class TLogWatch {
public:
    TLogWatch();
    [[nodiscard]] std::vector<std::string> NewLines() const;
    [[nodiscard]] const std::filesystem::path& File() const { return FFile; }

private:
    std::filesystem::path FFile;
    size_t FBefore = 0;
};

// Enters a folder (made when missing) for the scope's lifetime.
class TCurrentFolder {
public:
    explicit TCurrentFolder(const std::optional<std::filesystem::path>& folder);
    ~TCurrentFolder();
    TCurrentFolder(const TCurrentFolder&) = delete;
    TCurrentFolder& operator=(const TCurrentFolder&) = delete;

private:
    String FSaved;
};

// The report: calls, files (with their lines when `linesShown` allows:
// files of more lines show that many and a count of the rest), journal
// balances and log lines.
void PrintReport(const TRunReport& report, std::ostream& out, size_t linesShown = 50);

} // namespace tesvora::tools
