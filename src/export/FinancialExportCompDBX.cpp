/*
 * Buffers ANSI export text and sends it to one file per hotel in split mode, or to a single file
 * otherwise. TExportTextFile wraps a platform file with a 64 KiB buffer; once a write fails it
 * refuses all further text, and closing it discards the file. TExportFile keeps a list of entries,
 * each holding a file, its hotel key, a running difference, a line count and header and footer
 * flags. Writes find or open the entry for the object's hotel, so files open lazily on first use.
 * CloseFiles writes any missing footers and closes the newest entry first, and WriteDiffs posts
 * one rounding line per unbalanced file.
 */
#include "export/FinancialExportCompDBX.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "export/DiffAccountInfo.h"
#include "log/FileLog.h"
#include "platform/AnsiCodePage.h"
#include "platform/Folders.h"
#include "platform/UserInterface.h"
#include "util/Exceptions.h"

namespace tesvora {

namespace {

// Text that would overflow the buffer flushes it first; a single piece of this size or larger
// bypasses the buffer.
constexpr size_t BufferSize = 64 * 1024;

bool IsBlankOrControl(Char c) {
    // Covers the space and every control character below it, so tab, CR and LF count as blank, and
    // empty text is blank too.
    return c <= u' ';
}

bool IsBlank(StringView text) {
    for (Char c : text)
        if (!IsBlankOrControl(c))
            return false;
    return true;
}

} // namespace

// --- TExportTextFile ------------------------------------------------------

namespace {
// Each line ends in CR LF (WriteLn), so the number of newline bytes is the number of lines
// reported lost.
size_t LineEnds(std::string_view bytes) {
    return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}
} // namespace

TExportTextFile::~TExportTextFile() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; Close() is the place to see failures.
    }
}

void TExportTextFile::Open(StringView path, bool append) {
    // Appending continues an existing file in place; otherwise the new file takes its name only
    // when Close succeeds (see Close).
    const std::u16string error = append ? FFile.Open(path, true) : FFile.OpenToReplace(path);
    if (!error.empty())
        throw EInOutError(error);
    FAppend = append;
    FPath = String(path);
    // Reopening clears an earlier failure and any buffered count; the buffer is allocated once and
    // reused, and only its first FBuffered bytes are ever read.
    FFailure.clear();
    FBuffered = 0;
    if (!FBuffer)
        FBuffer = std::make_unique_for_overwrite<char[]>(BufferSize);
}

bool TExportTextFile::IsOpen() const {
    return FFile.IsOpen();
}

void TExportTextFile::RaiseBroken() const {
    throw EInOutError(u"Nothing more is written to a file whose earlier write failed (" + FFailure +
                      u")");
}

// On a partial write, `written` says how many bytes arrived: with pending "a\r\nb\r\nc\r\n" and 3
// written, the rest holds 2 line ends, so 2 lines are reported lost. FFailure, set here, is what
// RaiseBroken quotes afterwards.
void TExportTextFile::WriteThrough(std::string_view pending) {
    size_t written = 0;
    const std::u16string error = FFile.Write(pending.data(), pending.size(), written);
    if (error.empty())
        return;
    // Whatever did not arrive is lost with the file: say how much.
    const size_t lost = LineEnds(pending.substr(written));
    FFailure = error + u": " + FPath;
    FBuffered = 0;
    throw EInOutError(FFailure + u"; " + Ascii(std::to_string(lost)) +
                      (lost == 1 ? u" line" : u" lines") + u" held in the buffer lost");
}

void TExportTextFile::Write(std::string_view bytes) {
    if (!IsOpen())
        throw EInOutError(u"File not open");
    if (IsBroken())
        RaiseBroken();
    // Flushing first keeps bytes in order: with 60,000 buffered and 8,000 arriving, 68,000 exceeds
    // 65,536, so the 60,000 go out first and the 8,000 are then copied in.
    if (FBuffered + bytes.size() > BufferSize)
        Flush();
    if (bytes.size() >= BufferSize) {
        WriteThrough(bytes);
        return;
    }
    std::memcpy(FBuffer.get() + FBuffered, bytes.data(), bytes.size());
    FBuffered += bytes.size();
}

void TExportTextFile::Flush() {
    // The count is cleared only after a successful write; on failure WriteThrough clears it
    // itself.
    if (!IsOpen() || FBuffered == 0)
        return;
    if (IsBroken())
        RaiseBroken();
    WriteThrough({FBuffer.get(), FBuffered});
    FBuffered = 0;
}

void TExportTextFile::Close() {
    if (!IsOpen())
        return;
    // Any failure here discards the file and rethrows, so Sync and Close are reached only when
    // every buffered byte arrived.
    try {
        if (IsBroken())
            RaiseBroken();
        Flush();
    } catch (...) {
        // A file that lost text never takes its name; one continued in
        // place keeps what reached it.
        (void)FFile.Discard();
        throw;
    }
    // A new file takes its name only after its bytes are on the device (the
    // platform file syncs it first); one continued in place is synced here.
    std::u16string error = FAppend ? FFile.Sync() : std::u16string();
    const std::u16string closeError = FFile.Close();
    // Both Sync and Close run, and the first error is the one reported.
    if (error.empty())
        error = closeError;
    if (!error.empty())
        throw EInOutError(error + u": " + FPath);
}

// Drops buffered bytes unwritten and discards the file, for paths that must not throw.
void TExportTextFile::Abandon() noexcept {
    FBuffered = 0;
    if (IsOpen())
        (void)FFile.Discard();
}

// --- TExportFile ------------------------------------------------------------

bool IsSplitMode(const TFinancialExport& XP) {
    // Split mode needs both settings to be nonzero; one of them alone behaves like a single file.
    return XP.FDominoFileSplitter != 0 && XP.FSumPerHotel != 0;
}

TExportFile::TExportFile(StringView AFilename, const TFinancialExport& XP, bool Append,
                         TDiffAccountLookup lookup)
    : FFilename(AFilename), FAppend(Append),
      FDiffAccountLookup(lookup ? std::move(lookup) : TDiffAccountLookup(InitDiffAccountInfo)) {
    // Without a splitter the one file opens at once; in split mode each hotel's file opens on its
    // first use.
    if (XP.FDominoFileSplitter == 0)
        (void)AddFile(XP);
}

TExportFile::~TExportFile() {
    try {
        Destroy();
    } catch (...) {
        // Destroy() already closed what it could; nobody is left to tell.
    }
}

// The entry leaves the list before its Close, so a throw cannot leave it behind; every file gets
// its Close, and all messages are joined with "; ".
void TExportFile::Destroy() {
    String failures;
    while (!FFiles.empty()) {
        std::unique_ptr<TExportFileEntry> entry = std::move(FFiles.back());
        FFiles.pop_back();
        try {
            entry->File.Close();
        } catch (const std::exception& e) {
            failures += (failures.empty() ? u"" : u"; ") + ExceptionMessage(e);
        }
    }
    if (!failures.empty())
        throw EInOutError(failures);
}

void TExportFile::Abandon() noexcept {
    for (auto& entry : FFiles)
        entry->File.Abandon();
    FFiles.clear();
}

void TExportFile::CloseFiles(TFinancialExport* XP) {
    while (!FFiles.empty()) {
        TExportFileEntry& entry = *FFiles.back();
        // The export's hotel number is set to the entry's key so that the footer the callback
        // writes lands in this entry's file through FindFile; the number stays at the last key
        // afterwards.
        if (FooterCallback && XP != nullptr && !entry.FooterWritten) {
            const std::string_view cls = ClassName(*XP);
            if (cls == BookKeepingExportClass)
                static_cast<TBookKeepingExport*>(XP)->Acc.ActiveHotelNumber = entry.HotelKey;
            else if (cls == InvoiceExportClass)
                static_cast<TInvoiceAndCustomerExport*>(XP)->FHotelNumber = entry.HotelKey;
            else if (cls == FinancialExportClass)
                XP->FHotID = entry.HotelKey;
            TFinancialExport* variable = XP;
            (void)FooterCallback(variable);
            entry.FooterWritten = true;
        }
        // The entry is popped only after Close returns, so one whose Close throws stays in the
        // list with its footer marked written.
        entry.File.Close();
        FFiles.pop_back();
    }
}

// Negative numbers and unknown classes map to 0: an ActiveHotelNumber of -3 goes to hotel 0's
// file, and the unknown class is logged once per TExportFile.
int32_t TExportFile::HotelKey(const TFinancialExport& XP) {
    if (!IsSplitMode(XP))
        return 0; // -1 outside split mode, which the negative rule turns into 0
    int32_t key = -1;
    const std::string_view cls = ClassName(XP);
    if (cls == BookKeepingExportClass) {
        key = static_cast<const TBookKeepingExport&>(XP).Acc.ActiveHotelNumber;
    } else if (cls == InvoiceExportClass) {
        key = static_cast<const TInvoiceAndCustomerExport&>(XP).FHotelNumber;
    } else if (cls == FinancialExportClass) {
        key = XP.FHotID;
    } else if (!FUnknownClassReported) {
        // A notice only: the file is still found, so a log that cannot be
        // written must not fail the caller (TryWriteLog shows it instead).
        FUnknownClassReported = true;
        TryWriteLog(u"Info : Export object of class \"" + FromUtf8(cls) +
                    u"\" carries no hotel number; its text goes to the files of hotel 0.");
    }
    return key < 0 ? 0 : key;
}

// Every miss, and an empty list outside split mode, opens a new file, so this can return nullptr
// when opening fails.
TExportFileEntry* TExportFile::FindFile(const TFinancialExport& XP) {
    if (IsSplitMode(XP)) {
        const int32_t key = HotelKey(XP);
        for (const auto& entry : FFiles)
            if (entry->HotelKey == key)
                return entry.get();
    } else if (!FFiles.empty()) {
        return FFiles.front().get();
    }
    return AddFile(XP);
}

// A path of C:\Exp with key 7 gives C:\Exp\7 in split mode and C:\Exp otherwise.
String TExportFile::FolderOf(const TFinancialExport& XP, int32_t key) const {
    String folder = Text(XP.FXFilePath);
    if (IsSplitMode(XP))
        folder += u"\\" + Ascii(std::to_string(key));
    return folder;
}

TExportFileEntry* TExportFile::AddFile(const TFinancialExport& XP) {
    const int32_t key = HotelKey(XP);
    const String folder = FolderOf(XP, key);
    const String path = folder + u"\\" + FFilename;
    if (!IsBlank(folder)) {
        std::error_code ignored; // a folder that cannot be made shows up when opening
        std::filesystem::create_directories(platform::NativePath(folder), ignored);
    }
    // The entry is listed before its header is written, so a header callback writing through this
    // object finds it rather than adding another.
    FFiles.push_back(std::make_unique<TExportFileEntry>());
    try {
        TExportFileEntry& entry = *FFiles.back();
        entry.HotelKey = key;
        std::error_code ec;
        // An existence check that fails counts as absent, so the file is then replaced rather than
        // appended.
        const bool exists = std::filesystem::exists(platform::NativePath(path), ec);
        entry.File.Open(path, exists && FAppend);
        if (HeaderCallback)
            entry.HeaderWritten = HeaderCallback(XP);
        return &entry;
    } catch (const std::exception& e) {
        // A failed open or header removes the entry and shows a message; callers get nullptr,
        // which RequireFile turns into an exception and AddDiff and the getters treat as nothing.
        FFiles.pop_back();
        platform::ShowMessageBox(ExceptionMessage(e) + u": " + path);
        return nullptr;
    }
}

TExportFileEntry& TExportFile::RequireFile(const TFinancialExport& XP) {
    TExportFileEntry* entry = FindFile(XP);
    if (entry == nullptr)
        throw EInOutError(u"File not open: " + FolderOf(XP, HotelKey(XP)) + u"\\" + FFilename);
    return *entry;
}

void TExportFile::Write(StringView AText, const TFinancialExport& XP) {
    RequireFile(XP).File.Write(platform::AnsiFromUtf16(AText));
}

void TExportFile::WriteLn(StringView AText, const TFinancialExport& XP) {
    TExportTextFile& file = RequireFile(XP).File;
    file.Write(platform::AnsiFromUtf16(AText));
    file.Write("\r\n");
}

void TExportFile::WriteAnsi(std::string_view bytes, const TFinancialExport& XP) {
    RequireFile(XP).File.Write(bytes);
}

void TExportFile::AddDiff(Currency ADiff, const TFinancialExport& XP) {
    // Finding the file may open it, so a difference alone can create a hotel's file.
    if (TExportFileEntry* entry = FindFile(XP))
        entry->Diff += ADiff;
}

Currency TExportFile::GetDiff(const TFinancialExport& XP) {
    TExportFileEntry* entry = FindFile(XP);
    return entry != nullptr ? entry->Diff : Currency();
}

bool TExportFile::GetHeaderWritten(const TFinancialExport& XP) {
    TExportFileEntry* entry = FindFile(XP);
    return entry != nullptr && entry->HeaderWritten;
}

bool TExportFile::GetFooterWritten(const TFinancialExport& XP) {
    TExportFileEntry* entry = FindFile(XP);
    return entry != nullptr && entry->FooterWritten;
}

void TExportFile::SetHeaderWritten(const TFinancialExport& XP) {
    RequireFile(XP).HeaderWritten = true;
}

void TExportFile::SetFooterWritten(const TFinancialExport& XP) {
    RequireFile(XP).FooterWritten = true;
}

void TExportFile::WriteDiffs(const TWriteBookKeepingLine& AOutputFunction, TBookKeepingExport& XP) {
    // Files opened while posting (an object of another class in split mode)
    // wait for the next footer.
    const size_t count = FFiles.size();
    // The count is taken once, because output for one hotel may add entries; those wait for the
    // next footer.
    for (size_t i = 0; i < count && i < FFiles.size(); ++i) {
        const Currency diff = FFiles[i]->Diff;
        const int32_t key = FFiles[i]->HotelKey;
        // Zero differences post nothing; a difference beyond tolerance is only warned about and is
        // still posted.
        if (diff == Currency())
            continue;
        const Currency tolerance = RoundingTolerance(FFiles[i]->Lines);
        if (BeyondRounding(diff, tolerance))
            (void)TryWriteLog(u"Warning : " + FFiles[i]->File.Path() +
                              u" does not balance before its rounding line: difference " +
                              diff.ToFixed(4, u'.') + u", more than the rounding tolerance " +
                              tolerance.ToFixed(4, u'.') + u" of its " +
                              Ascii(std::to_string(FFiles[i]->Lines)) + u" lines");
        // The lookup decides whether a rounding line is written; setting ActiveHotelNumber sends
        // that line to this entry's file.
        if (!FDiffAccountLookup(XP, diff))
            continue;
        XP.Acc.ActiveHotelNumber = key;
        if (AOutputFunction)
            (void)AOutputFunction(XP);
    }
}

Currency RoundingTolerance(size_t lines) {
    // Half a hundredth per line, in raw units: 7 lines give 7 * Scale / 200, which is 0.035.
    return Currency::FromRaw(static_cast<int64_t>(lines) * Currency::Scale / 200);
}

bool BeyondRounding(Currency diff, Currency tolerance) {
    // Strictly beyond: a difference equal to the tolerance in either sign passes.
    return diff > tolerance || -diff > tolerance;
}

std::vector<TExportFile::TFileDiff> TExportFile::Diffs() const {
    std::vector<TFileDiff> diffs;
    for (const auto& entry : FFiles)
        diffs.push_back({entry->File.Path(), entry->Diff, entry->Lines});
    return diffs;
}

std::vector<String> TExportFile::FileList() const {
    std::vector<String> list;
    for (const auto& entry : FFiles)
        list.push_back(Ascii(std::to_string(entry->HotelKey)) + u":" + entry->File.Path());
    return list;
}

} // namespace tesvora
