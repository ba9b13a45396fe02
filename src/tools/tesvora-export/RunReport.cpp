/*
 * Gathers and prints what an export run did. TRunReport counts the answers of consecutive calls of
 * each export. It derives the exit status from those answers, from the journal sums that
 * ReadJournalBalance reads back, and from the differences that NoteUnbalancedJournals takes from
 * the open bookkeeping writer. Files are read one line at a time through ForEachLine, so journals
 * of any size are summed and printed without being held whole. TLogWatch counts the daily log's
 * lines when it is built and later returns only the lines added since; TCurrentFolder enters a
 * work folder and restores the saved one when it is destroyed.
 */
#include "RunReport.h"

#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>

#include "export/FinancialExportCompDBX.h"
#include "export/NavisionExport.h"
#include "log/FileLog.h"
#include "platform/AnsiCodePage.h"
#include "platform/Folders.h"
#include "util/DateTime.h"
#include "util/TextHelpers.h"

namespace tesvora::tools {

namespace fs = std::filesystem;

// A call to the same export as the last entry adds to that entry, and a different name starts a
// new one. Calls A, A, B, A therefore give three entries: A with 2, B with 1, and A with 1.
void TRunReport::Call(const char* exportName, bool result) {
    if (Calls.empty() || Calls.back().Export != exportName)
        Calls.push_back({exportName});
    ++(result ? Calls.back().True : Calls.back().False);
}

bool TRunReport::AllTrue() const {
    for (const TCallCount& call : Calls)
        if (call.False != 0)
            return false;
    return true;
}

// The order of checks sets precedence: a false call, or a journal with a nonzero sum or unreadable
// lines, gives rsFailed even when journals are also beyond rounding. Only after that does a
// non-empty Unbalanced give rsUnbalanced, and only when UnbalancedAllowed is not set.
TRunStatus TRunReport::Status() const {
    if (!AllTrue())
        return rsFailed;
    for (const TJournalBalance& journal : Journals)
        if (!journal.Balances())
            return rsFailed;
    return Unbalanced.empty() || UnbalancedAllowed ? rsSucceeded : rsUnbalanced;
}

bool TRunReport::Succeeded() const {
    return Status() == rsSucceeded;
}

void TRunReport::NoteUnbalancedJournals(const std::optional<Currency>& tolerance) {
    const TExportFile* writer = exports::BookKeepingExportFile();
    // Without an open bookkeeping writer nothing is noted.
    if (writer == nullptr)
        return;
    for (const TExportFile::TFileDiff& file : writer->Diffs()) {
        // A tolerance given by the caller applies to every file as it is; without one, each file's
        // allowance comes from RoundingTolerance of that file's own line count.
        const Currency allowed = tolerance ? *tolerance : RoundingTolerance(file.Lines);
        if (BeyondRounding(file.Diff, allowed))
            Unbalanced.push_back({platform::NativePath(file.Path), file.Diff, allowed});
    }
}

void ForEachLine(const fs::path& path, const std::function<void(const std::string&)>& visit) {
    // The file is opened in binary mode so that a CR stays in the line and is stripped below,
    // which makes CR LF and LF files give the same text. A file that cannot be opened yields no
    // lines and raises no error.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        visit(line);
    }
}

std::vector<std::string> ReadLines(const fs::path& path) {
    std::vector<std::string> lines;
    ForEachLine(path, [&](const std::string& line) { lines.push_back(line); });
    return lines;
}

// Counts one column for a department (when either department setting is nonzero) and one for a
// hotel, so both settings give 2 and neither gives 0.
int JournalTrailingColumns(const TFinancialExport& XP) {
    const bool department =
        XP.FUseExportDepartmentInNavisionBookkeepingExport != 0 || XP.FSumPerDepartment != 0;
    return (department ? 1 : 0) + (XP.FSumPerHotel != 0 ? 1 : 0);
}

TJournalBalance ReadJournalBalance(const fs::path& file, Char decSep, int trailingColumns) {
    TJournalBalance balance;
    balance.File = file;
    // Where each column starts; kept over the lines (a journal may have
    // millions).
    std::vector<size_t> starts;
    ForEachLine(file, [&](const std::string& line) {
        ++balance.Lines;
        // Texts come before the amount, so the columns are counted from the
        // end: VAT, then the amount.
        starts.assign(1, 0);
        // Each quoted-comma separator found at `at` starts a column at at + 3. For "a","b","7","1"
        // this gives starts 0, 5, 9 and 13.
        for (size_t at; (at = line.find("\",\"", starts.back())) != std::string::npos;)
            starts.push_back(at + 3);
        // The amount is the second column before the trailing ones, so at least fromEnd + 1 starts
        // are needed. In the example, with no trailing columns, column = 4 - 2 = 2, and the length
        // 13 - 3 - 9 = 1 gives "7".
        const size_t fromEnd = static_cast<size_t>(trailingColumns) + 2;
        // A line with too few columns and an amount that fails to parse are both counted as
        // Unreadable. Such a line still counts in Lines but adds nothing to Sum.
        try {
            if (starts.size() < fromEnd + 1)
                throw std::invalid_argument("too few columns");
            const size_t column = starts.size() - fromEnd;
            std::string amount =
                line.substr(starts[column], starts[column + 1] - 3 - starts[column]);
            // The file's decimal separator becomes a full stop before parsing; with ',' the text
            // 12,50 is read as 12.50.
            for (char& c : amount)
                if (c == static_cast<char>(decSep))
                    c = '.';
            balance.Sum += Currency::Parse(amount);
        } catch (const std::exception&) {
            ++balance.Unreadable;
        }
    });
    return balance;
}

namespace {

// Each entry of a writer's file list is "<hotel key>:<path>".
std::vector<fs::path> WriterFiles(const TExportFile* writer) {
    std::vector<fs::path> files;
    if (writer != nullptr)
        for (const String& entry : writer->FileList())
            files.push_back(platform::NativePath(entry.substr(entry.find(u':') + 1)));
    return files;
}

// The daily log that WriteLog uses right now.
fs::path LogFileOfToday() {
    // The name is formed from the current folder and today's date at the moment of the call. A
    // TLogWatch therefore watches the file named when it was built, and it must be built after
    // entering the folder whose Logs it should watch.
    const String name = platform::CurrentFolder() + u"\\Logs\\" +
                        FormatDateTime(u"yyyymmdd", Now()) + u"." + HostApplicationName() + u".Txt";
    return platform::NativePath(name);
}

} // namespace

std::vector<fs::path> OpenBookKeepingFiles() {
    return WriterFiles(exports::BookKeepingExportFile());
}

std::vector<fs::path> OpenInvoiceFiles() {
    return WriterFiles(exports::InvoiceExportFile());
}

// FBefore is the line count at construction; a log that does not exist yet counts 0.
TLogWatch::TLogWatch() : FFile(LogFileOfToday()), FBefore(ReadLines(FFile).size()) {}

std::vector<std::string> TLogWatch::NewLines() const {
    std::vector<std::string> lines = ReadLines(FFile);
    // Lines are counted, not bytes. With 120 lines at construction and 125 now, the last 5 are
    // returned; a log that became shorter returns nothing.
    if (lines.size() <= FBefore)
        return {};
    return {lines.begin() + static_cast<std::ptrdiff_t>(FBefore), lines.end()};
}

TCurrentFolder::TCurrentFolder(const std::optional<fs::path>& folder)
    : FSaved(platform::CurrentFolder()) {
    if (!folder)
        return;
    fs::create_directories(*folder);
    if (!platform::SetCurrentFolder(platform::FrameworkPath(fs::absolute(*folder))))
        throw std::runtime_error("cannot enter the work folder " + folder->string());
}

TCurrentFolder::~TCurrentFolder() {
    (void)platform::SetCurrentFolder(FSaved);
}

void PrintReport(const TRunReport& report, std::ostream& out, size_t linesShown) {
    if (!report.Prepared.empty()) {
        out << "Export objects from the hotel settings:\n";
        for (const std::string& line : report.Prepared)
            out << "  " << line << "\n";
    }
    out << "Calls:\n";
    for (const TCallCount& call : report.Calls) {
        out << "  " << call.Export;
        // A single call shows only its answer. More than one call shows the total and the split,
        // so three calls with two true print " x3: 2 true, 1 false".
        if (call.True + call.False > 1)
            out << " x" << (call.True + call.False) << ": " << call.True << " true, " << call.False
                << " false\n";
        else
            out << ": " << (call.True == 1 ? "true" : "false") << "\n";
    }
    out << "Files written:\n";
    for (const fs::path& file : report.Files) {
        // A day's journal may have millions of lines: they are counted as
        // they are read, and only the first ones are kept.
        std::vector<std::string> first;
        size_t count = 0;
        ForEachLine(file, [&](const std::string& line) {
            // With linesShown 50 and a file of 120 lines, the first 50 are kept and the summary
            // reports 70 more lines. A linesShown of 0 keeps none.
            if (count++ < linesShown)
                first.push_back(line);
        });
        // The error_code overload keeps a file that has gone missing from throwing while the
        // report is printed.
        std::error_code ec;
        out << "  " << file.string() << " (" << count << " lines, " << fs::file_size(file, ec)
            << " bytes)\n";
        for (const std::string& line : first) // the files are in the ANSI code page
            out << "    " << ToUtf8(platform::Utf16FromAnsi(line)) << "\n";
        if (first.size() < count)
            out << "    ... " << (count - first.size()) << " more lines\n";
    }
    if (report.Files.empty())
        out << "  none\n";
    if (!report.Journals.empty()) {
        out << "Journal balances:\n";
        for (const TJournalBalance& journal : report.Journals) {
            out << "  " << journal.File.filename().string() << ": "
                << ToUtf8(journal.Sum.ToFixed(2, u'.'))
                << (journal.Balances() ? " (balances)" : " (DOES NOT BALANCE)");
            if (journal.Unreadable != 0)
                out << ", " << journal.Unreadable << " lines without a readable amount";
            out << "\n";
        }
    }
    // Unbalanced journals are listed even when no journal balances were collected, with the
    // tolerance shown to four decimals.
    for (const TUnbalancedJournal& journal : report.Unbalanced)
        out << "  " << journal.File.filename().string()
            << " does not balance before its rounding line: difference "
            << ToUtf8(journal.Diff.ToFixed(2, u'.')) << " (tolerance "
            << ToUtf8(journal.Tolerance.ToFixed(4, u'.')) << ")"
            << (report.UnbalancedAllowed ? ", allowed by the operator" : "") << "\n";
    out << "Daily log:\n";
    for (const auto& line : report.LogLines)
        out << "  " << ToUtf8(platform::Utf16FromAnsi(line)) << "\n";
    if (report.LogLines.empty())
        out << "  nothing logged\n";
}

} // namespace tesvora::tools
