// The export library's operations behind its eighteen exported functions, and
// its process-wide state.
//
// Each function here is what one export does; Exports.h declares the exports
// themselves (a thin layer that only adds the last-resort catch). The state
// is one writer per family (bookkeeping, invoice) and the invoice amount
// zeros, all empty when the library is loaded. Every failure is logged to the
// daily log with the export's fixed text and answered with false; nothing is
// raised. Single-threaded, like the host's calls.
#pragma once

#include <string_view>

#include "export/ExportRecords.h"
#include "export/FinancialExportCompDBX.h"

namespace tesvora::exports {

// xpAddress is the address of the host's variable that holds the object
// reference; xp is the reference itself.
[[nodiscard]] bool SetBookKeepingVars(HostRef xpAddress);
[[nodiscard]] bool OpenBookKeepingFile(HostRef xp);
[[nodiscard]] bool WriteBookKeepingLine(HostRef xp);
// The line writer given to WriteDiffs; the same as the export.
[[nodiscard]] bool WriteBookKeepingLine(TBookKeepingExport& XP);
[[nodiscard]] bool WriteBookKeepingFooter(HostRef xpAddress);
[[nodiscard]] bool CloseBookKeepingFile();
// The full stop for a comma, the comma for anything else.
[[nodiscard]] Char GetDecSep(uint32_t decSep);
[[nodiscard]] bool SetInvoiceVars(HostRef xpAddress);
[[nodiscard]] bool OpenInvoiceFile(HostRef xp);
[[nodiscard]] bool WriteInvoiceLine(HostRef xp);
[[nodiscard]] bool CloseInvoiceFile();

// The writers of the two families, or null.
[[nodiscard]] TExportFile* BookKeepingExportFile();
[[nodiscard]] TExportFile* InvoiceExportFile();
[[nodiscard]] const String& InvoiceAmountZeros();

// The difference-account lookup given to bookkeeping writers created from
// now on; an empty function restores InitDiffAccountInfo.
void SetDiffAccountLookup(TExportFile::TDiffAccountLookup lookup);

// Whether either family has a writer.
[[nodiscard]] bool WritersOpen();

// Releases both writers without their files taking their names (see
// TExportFile::Abandon): for a caller whose run fails before its data is
// complete, so that nothing of it is published. The Close exports and the
// unload publish what they release; this is the one way that does not.
// Never raises.
void AbandonWriters() noexcept;

// Whether the last Close (the one after which neither family has a writer)
// gives every pooled database connection back: the pool is destroyed and
// comes into being again on its next use, so a later run connects anew.
// On by default on Windows, where FreeLibrary runs the unload under the
// loader lock and no connection may be closed there (ODBC and the network
// library may unload other libraries); the export's connections are used
// only between Open and Close, so after the last Close nothing is left for
// the unload but memory. Off elsewhere: the pool keeps its connections for
// the next run and the unload closes them.
void SetReleaseConnectionsAtLastClose(bool release);

// What unloading does; see the two platforms' unload code in dll/.
struct TUnload {
    // Lets the host's window messages be processed for up to 125 ms first.
    bool WaitForMessages = false;
    // Shuts the framework's units down afterwards, in the reverse order of
    // their start (the pool with its connections among them). Only where
    // that may run: not while the process is ending (its static objects are
    // being torn down) and not under the Windows loader lock while a
    // connection may be open.
    bool ShutDownUnits = false;
};

// Runs the handler once, when the library's state is first used: by then the
// host's program has started. The POSIX unload code needs that moment to
// tell a process end from a dlclose. Set it before any export is called.
void SetFirstUseHandler(void (*handler)()) noexcept;

// Unloading: releases open writers (flushing and closing their files, so a
// host that never called Close loses nothing) and clears the state; see
// TUnload for the rest. Safe to call more than once; never raises.
void UnloadLibrary(TUnload how) noexcept;

// What an export answers when something escaped its own handling: one log
// line naming the export, false. Never raises.
[[nodiscard]] bool UnexpectedFailure(std::string_view exportName) noexcept;

} // namespace tesvora::exports
