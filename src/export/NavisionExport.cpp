#include "export/NavisionExport.h"

#include <memory>
#include <utility>

#include "db/Pool.h"
#include "export/BookKeepingLine.h"
#include "export/DiffAccountInfo.h"
#include "export/InvoiceLine.h"
#include "log/FileLog.h"
#include "util/DateTime.h"
#include "util/Exceptions.h"
#include "util/UnitController.h"

namespace tesvora::exports {

namespace {

struct TLibraryState {
    std::unique_ptr<TExportFile> BookKeepingExportFile;
    std::unique_ptr<TExportFile> InvoiceExportFile;
    String InvoiceAmountZeros;
    TExportFile::TDiffAccountLookup DiffAccountLookup;
#ifdef _WIN32
    bool ReleaseConnectionsAtLastClose = true;
#else
    bool ReleaseConnectionsAtLastClose = false;
#endif
};

// See SetFirstUseHandler.
void (*FirstUseHandler)() = nullptr;

// Never destroyed: the unload step releases the writers, and on every
// unload path it may run after the library's static objects are gone (on
// POSIX at process exit the shared library's destructor comes after them).
// A state destroyed by the run time as well would be released twice. A real
// unload frees it itself once the units are down (see UnloadLibrary), so that
// a host that loads and unloads the library again and again leaks nothing.
TLibraryState*& StatePointer() {
    static TLibraryState* state = [] {
        if (FirstUseHandler != nullptr)
            FirstUseHandler();
        return new TLibraryState;
    }();
    return state;
}

TLibraryState& State() {
    TLibraryState*& state = StatePointer();
    if (state == nullptr)
        state = new TLibraryState;
    return *state;
}

// The export's line in the daily log; when the log cannot be written either,
// the message box (standard error on POSIX) carries both failures.
void LogFailure(StringView fixedText, const std::exception& e) {
    (void)TryWriteLog(String(fixedText) + ExceptionMessage(e));
}

// Stores the quoted comma: double quote, comma, double quote.
void SetQuotedCommaSeparator(TFinancialExport& XP) {
    XP.FFieldSep.Length = 3;
    XP.FFieldSep.Text[0] = '"';
    XP.FFieldSep.Text[1] = ',';
    XP.FFieldSep.Text[2] = '"';
}

String ExportFileName(StringView prefix, const TFinancialExport& XP) {
    return String(prefix) + ExportDateText(XP.FSysDate, false, u"ddmmyy") + u".DAT";
}

// Releases a writer, flushing and closing its files; the family has no
// writer afterwards even when that fails.
void Release(std::unique_ptr<TExportFile>& slot) {
    std::unique_ptr<TExportFile> writer = std::move(slot);
    if (writer)
        writer->Destroy();
}

bool Open(std::unique_ptr<TExportFile>& slot, StringView prefix, HostRef xp, StringView failureText,
          TExportFile::TDiffAccountLookup lookup) {
    try {
        Release(slot);
        const TFinancialExport& XP = HostObject<TFinancialExport>(xp);
        slot =
            std::make_unique<TExportFile>(ExportFileName(prefix, XP), XP, false, std::move(lookup));
        return true;
    } catch (const std::exception& e) {
        LogFailure(failureText, e);
        return false;
    }
}

// The pool is destroyed, closing every connection, and comes into being
// again on its next use.
void ReleasePooledConnections() {
    try {
        FinalizePool();
    } catch (const std::exception& e) {
        // The pool is gone all the same; the export's answer stands.
        (void)TryWriteLog(u"Error : Cannot close the database connections. - " +
                          ExceptionMessage(e));
    }
    InitializePool();
}

bool Close(std::unique_ptr<TExportFile>& slot, StringView failureText) {
    bool closed = true;
    try {
        Release(slot);
    } catch (const std::exception& e) {
        LogFailure(failureText, e);
        closed = false;
    }
    if (State().ReleaseConnectionsAtLastClose && !WritersOpen())
        ReleasePooledConnections();
    return closed;
}

} // namespace

bool SetBookKeepingVars(HostRef xpAddress) {
    try {
        SetQuotedCommaSeparator(HostObjectAt<TBookKeepingExport>(xpAddress));
        return true;
    } catch (const std::exception& e) {
        LogFailure(u"Error : Cannot set BookKeepingVars for Navision. - ", e);
        return false;
    }
}

bool OpenBookKeepingFile(HostRef xp) {
    return Open(State().BookKeepingExportFile, u"BR", xp,
                u"Error : Cannot create Bookkeeping Export File for Navision. - ",
                State().DiffAccountLookup);
}

bool WriteBookKeepingLine(TBookKeepingExport& XP) {
    TExportFile* writer = State().BookKeepingExportFile.get();
    if (writer == nullptr)
        return false;
    try {
        WriteJournalLine(*writer, XP);
        return true;
    } catch (const std::exception& e) {
        LogFailure(u"Error : Cannot write Navision Line. - ", e);
        return false;
    }
}

bool WriteBookKeepingLine(HostRef xp) {
    if (State().BookKeepingExportFile == nullptr)
        return false;
    TBookKeepingExport* XP = nullptr;
    try {
        XP = &HostObject<TBookKeepingExport>(xp);
    } catch (const std::exception& e) {
        LogFailure(u"Error : Cannot write Navision Line. - ", e);
        return false;
    }
    return WriteBookKeepingLine(*XP);
}

bool WriteBookKeepingFooter(HostRef xpAddress) {
    TExportFile* writer = State().BookKeepingExportFile.get();
    if (writer == nullptr)
        return false;
    try {
        writer->WriteDiffs([](TBookKeepingExport& XP) { return WriteBookKeepingLine(XP); },
                           HostObjectAt<TBookKeepingExport>(xpAddress));
        return true;
    } catch (const std::exception& e) {
        LogFailure(u"Error : Cannot write Navision Footer. - ", e);
        return false;
    }
}

bool CloseBookKeepingFile() {
    return Close(State().BookKeepingExportFile,
                 u"Error : Cannot close Navision Bookkeeping Export File. - ");
}

Char GetDecSep(uint32_t decSep) {
    return static_cast<Char>(decSep & 0xFFFFu) == u',' ? u'.' : u',';
}

bool SetInvoiceVars(HostRef xpAddress) {
    try {
        auto& XP = HostObjectAt<TInvoiceAndCustomerExport>(xpAddress);
        SetQuotedCommaSeparator(XP);
        XP.FInvoiceVarsFlag = 0;
        State().InvoiceAmountZeros = CurrencyDecimalZeros();
        return true;
    } catch (const std::exception& e) {
        LogFailure(u"Error : Cannot set InvoiceVars for Navision. - ", e);
        return false;
    }
}

bool OpenInvoiceFile(HostRef xp) {
    return Open(State().InvoiceExportFile, u"DB", xp,
                u"Error : Cannot create Invoice Export File for Navision. - ", {});
}

bool WriteInvoiceLine(HostRef xp) {
    TExportFile* writer = State().InvoiceExportFile.get();
    if (writer == nullptr)
        return false;
    try {
        WriteDebtorLine(*writer, HostObject<TInvoiceAndCustomerExport>(xp),
                        State().InvoiceAmountZeros);
        return true;
    } catch (const std::exception& e) {
        LogFailure(u"Error : Cannot write Navision Invoice Line. - ", e);
        return false;
    }
}

bool CloseInvoiceFile() {
    return Close(State().InvoiceExportFile,
                 u"Error : Cannot close Navision Invoice Export File. - ");
}

TExportFile* BookKeepingExportFile() {
    return State().BookKeepingExportFile.get();
}

TExportFile* InvoiceExportFile() {
    return State().InvoiceExportFile.get();
}

const String& InvoiceAmountZeros() {
    return State().InvoiceAmountZeros;
}

void SetDiffAccountLookup(TExportFile::TDiffAccountLookup lookup) {
    State().DiffAccountLookup = std::move(lookup);
}

bool WritersOpen() {
    return State().BookKeepingExportFile != nullptr || State().InvoiceExportFile != nullptr;
}

void AbandonWriters() noexcept {
    TLibraryState& state = State();
    for (auto* slot : {&state.BookKeepingExportFile, &state.InvoiceExportFile})
        if (const std::unique_ptr<TExportFile> writer = std::move(*slot))
            writer->Abandon();
}

void SetReleaseConnectionsAtLastClose(bool release) {
    State().ReleaseConnectionsAtLastClose = release;
}

void SetFirstUseHandler(void (*handler)()) noexcept {
    FirstUseHandler = handler;
}

void UnloadLibrary(TUnload how) noexcept {
    try {
        if (how.WaitForMessages)
            WaitProcessing(125);
    } catch (...) {
        // Unloading goes on whatever the message loop did.
    }
    TLibraryState& state = State();
    for (auto* slot : {&state.BookKeepingExportFile, &state.InvoiceExportFile}) {
        try {
            Release(*slot);
        } catch (...) {
            // Nobody is left to tell at unload.
        }
    }
    state.InvoiceAmountZeros.clear();
    if (how.ShutDownUnits) {
        try {
            (void)ShutdownUnits();
        } catch (...) {
            // Each unit's failure is its own; the others were shut down.
        }
        delete std::exchange(StatePointer(), nullptr);
    }
}

bool UnexpectedFailure(std::string_view exportName) noexcept {
    try {
        (void)TryWriteLog(u"Error : Unexpected failure in " + FromUtf8(exportName) + u".");
    } catch (...) {
        // Not even the message could be made; the answer is the same.
    }
    return false;
}

} // namespace tesvora::exports
