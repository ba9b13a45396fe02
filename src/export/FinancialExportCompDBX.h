// TExportFile: the writer behind one export family.
//
// Created by an Open export with a bare file name ("BR051114.DAT") and the
// host's export object; from then on every piece of a line is handed to it
// together with the export object, and it decides which physical file the
// text belongs to. Normally that is one file in the object's FXFilePath. In
// split mode (FDominoFileSplitter and FSumPerHotel both set) there is one
// file per hotel in the sub-folder named after the hotel number, opened on
// first use. Per file it keeps the running sum of the posted amounts (the
// rounding difference posted at the footer) and the header/footer flags.
//
// Ownership: the writer owns its files; the export objects stay the host's.
// A file that cannot be opened shows a message box and is tried again on the
// next access; Write then raises. Text is buffered and certain to be on disk
// only after Destroy or CloseFiles.
//
// Each file is written under a temporary name in its own folder
// ("~BR051114.DAT.partial", see TRegularFile::PartialPath) and takes its
// name when Destroy or CloseFiles closes it, after its bytes are on the
// device: a run that dies leaves at most the temporary file (which the next
// open of the name replaces), never a half file that an accounting import
// would take for a whole one, and a file of the same name from an earlier
// run stays whole until then. A file whose write failed takes no name. In
// split mode each hotel's file takes its name on its own. A file continued
// in append mode is written in place and synced when closed.
// Single-threaded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/ExportRecords.h"
#include "platform/RegularFile.h"
#include "util/Currency.h"
#include "util/Types.h"

namespace tesvora {

// An 8-bit text file written through a large buffer.
//
// Only a regular file is opened (see platform/RegularFile.h). A file that is
// not continued (append false) is opened to replace: it takes its name at
// Close. Once a write to the system fails, the file is broken for good: the
// text that was in the buffer is lost (the error says how many lines), every
// later Write and the Close raise, so that no line is ever answered as
// written when it did not reach the file, and the Close puts nothing in the
// name's place (a file continued in place keeps what reached it).
class TExportTextFile {
public:
    TExportTextFile() = default;
    ~TExportTextFile(); // closes, dropping a failure
    TExportTextFile(const TExportTextFile&) = delete;
    TExportTextFile& operator=(const TExportTextFile&) = delete;

    // Raises EInOutError with the system's description of the failure.
    void Open(StringView path, bool append);
    void Write(std::string_view bytes);
    void Flush();
    // Flushes and closes; raises when that fails or the file broke earlier.
    void Close();
    // Drops the buffer and closes without taking the name: a file opened to
    // replace is removed, one continued in place keeps what reached it.
    // Never raises.
    void Abandon() noexcept;
    [[nodiscard]] bool IsOpen() const;
    [[nodiscard]] bool IsBroken() const { return !FFailure.empty(); }
    [[nodiscard]] const String& Path() const { return FPath; }

private:
    // Writes to the system; on failure breaks the file and raises, counting
    // the lines of `pending` (and of the buffer) that did not arrive.
    void WriteThrough(std::string_view pending);
    [[noreturn]] void RaiseBroken() const;

    platform::TRegularFile FFile;
    std::unique_ptr<char[]> FBuffer; // made at the first Open
    size_t FBuffered = 0;
    bool FAppend = false;
    String FPath;
    String FFailure; // the failure that broke the file, with the path
};

struct TExportFileEntry {
    int32_t HotelKey = 0;
    TExportTextFile File;
    Currency Diff;
    size_t Lines = 0; // journal lines whose amount went into Diff
    bool HeaderWritten = false;
    bool FooterWritten = false;
};

// Each journal amount is rounded to hundredths on its own, so a day whose
// amounts sum to zero can be off by at most half a hundredth per line.
[[nodiscard]] Currency RoundingTolerance(size_t lines);
// Whether `diff` is more than rounding can explain: more than `tolerance`.
[[nodiscard]] bool BeyondRounding(Currency diff, Currency tolerance);

class TExportFile {
public:
    // Called right after a file is opened; the result becomes the entry's
    // header-written flag.
    using THeaderWrite = std::function<bool(const TFinancialExport& XP)>;
    // Called by CloseFiles with a variable holding the export object.
    using TFooterWrite = std::function<bool(TFinancialExport*& XP)>;
    // The line writer that WriteDiffs hands each difference line to.
    using TWriteBookKeepingLine = std::function<bool(TBookKeepingExport& XP)>;
    // Fills XP.Acc for a difference line; false when no account was found.
    using TDiffAccountLookup = std::function<bool(TBookKeepingExport& XP, Currency ADiff)>;

    // Opens the file at once unless XP's FDominoFileSplitter is set. The
    // lookup defaults to InitDiffAccountInfo (the hotel database).
    TExportFile(StringView AFilename, const TFinancialExport& XP, bool Append,
                TDiffAccountLookup lookup = {});
    // Closes every file without footers, dropping failures; call Destroy
    // first to see them.
    ~TExportFile();
    TExportFile(const TExportFile&) = delete;
    TExportFile& operator=(const TExportFile&) = delete;

    // Flushes and closes every file from the last to the first, without
    // footers, and releases them. A failing file does not stop the loop:
    // stopping would leave the files after it unflushed, and their text
    // would be lost or dropped without a word when they are released. The
    // failures are raised together, the first one's text leading, after
    // every file has been closed.
    void Destroy();
    // Footer callbacks (when XP is given), then flush and close of every
    // file from the last to the first. A failure stops the loop and is raised.
    void CloseFiles(TFinancialExport* XP);
    // Closes every file without footers and without taking its name (see
    // TExportTextFile::Abandon), for a run that ends before its data is
    // complete: an earlier file of the name stays as it was. Never raises.
    void Abandon() noexcept;

    // The text goes into XP's file in the ANSI code page; WriteLn adds CR LF.
    // Raises when XP's file cannot be had or written.
    void Write(StringView AText, const TFinancialExport& XP);
    void WriteLn(StringView AText, const TFinancialExport& XP);
    // Bytes already in the ANSI code page.
    void WriteAnsi(std::string_view bytes, const TFinancialExport& XP);
    // XP's file (opened on first use); raises when it cannot be had. For a
    // line writer that looks the file up once per line.
    [[nodiscard]] TExportFileEntry& RequireFile(const TFinancialExport& XP);

    // Never fail: without a file they do nothing or answer 0 / false.
    void AddDiff(Currency ADiff, const TFinancialExport& XP);
    [[nodiscard]] Currency GetDiff(const TFinancialExport& XP);
    [[nodiscard]] bool GetHeaderWritten(const TFinancialExport& XP);
    [[nodiscard]] bool GetFooterWritten(const TFinancialExport& XP);
    // Raise without a file.
    void SetHeaderWritten(const TFinancialExport& XP);
    void SetFooterWritten(const TFinancialExport& XP);

    // Posts the difference of every file whose Diff is not 0: the lookup
    // fills XP.Acc, Acc.ActiveHotelNumber is set to the file's hotel key and
    // the output function (if any) writes the line. A difference larger than
    // rounding explains (RoundingTolerance) is posted all the same and
    // logged as a warning naming the file.
    void WriteDiffs(const TWriteBookKeepingLine& AOutputFunction, TBookKeepingExport& XP);

    THeaderWrite HeaderCallback;
    TFooterWrite FooterCallback;

    // The difference of each file and the journal lines behind it, in the
    // order the files were opened.
    struct TFileDiff {
        String Path;
        Currency Diff;
        size_t Lines = 0;
    };
    [[nodiscard]] std::vector<TFileDiff> Diffs() const;

    // The files in the order they were opened: "<hotel key>:<path>" each, for
    // diagnostics and tests.
    [[nodiscard]] std::vector<String> FileList() const;
    [[nodiscard]] const String& FileName() const { return FFilename; }

private:
    [[nodiscard]] int32_t HotelKey(const TFinancialExport& XP);
    [[nodiscard]] TExportFileEntry* FindFile(const TFinancialExport& XP);
    [[nodiscard]] TExportFileEntry* AddFile(const TFinancialExport& XP);
    [[nodiscard]] String FolderOf(const TFinancialExport& XP, int32_t key) const;

    std::vector<std::unique_ptr<TExportFileEntry>> FFiles;
    String FFilename;
    bool FAppend = false;
    TDiffAccountLookup FDiffAccountLookup;
    bool FUnknownClassReported = false;
};

[[nodiscard]] bool IsSplitMode(const TFinancialExport& XP);

} // namespace tesvora
