#include "DayExport.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <stdexcept>

#include "HostFields.h"
#include "RowStream.h"
#include "db/BaseQuery.h"
#include "db/driver/DbClient.h"
#include "export/Exports.h"
#include "export/HostHeap.h"
#include "export/NavisionExport.h"
#include "platform/Folders.h"
#include "prepare/BookKeepingExport.h"
#include "prepare/ExportSettings.h"
#include "prepare/FinancialExport.h"
#include "prepare/InvoiceExport.h"
#include "settings/HotelSetupKL.h"
#include "util/Exceptions.h"
#include "util/TextCompare.h"

namespace tesvora::tools {

namespace fs = std::filesystem;

namespace {

// The folder settings answer the given export folder; all others are read
// from the source that was in place.
class TExportFolderSettings final : public TExportSettings {
public:
    TExportFolderSettings(TExportSettings& inner, String folder)
        : FInner(inner), FFolder(std::move(folder)) {}
    String Text(TSetting s) override {
        switch (s) {
        case hsExportPathBookkeepingDay:
        case hsExportPathBookkeepingPeriod:
        case hsExportPathDebitorDay:
        case hsExportPathDebitorPeriod:
            return FFolder;
        default:
            return FInner.Text(s);
        }
    }
    bool Bool(TSetting s) override { return FInner.Bool(s); }
    int32_t Int(TSetting s) override { return FInner.Int(s); }

private:
    TExportSettings& FInner;
    String FFolder;
};

// The columns of the postings query: what InitAccountInfo reads and the two
// amounts. The project system needs its two as well.
const std::vector<StringView> PostingColumns = {u"AccountNumber",
                                                u"VATValueNumberOnAccount",
                                                u"AccountText",
                                                u"Code",
                                                u"DateStamp",
                                                u"ExportAccountNumber",
                                                u"HotelNumber",
                                                u"ExportDepartmentNumber",
                                                u"TransactionDepartment",
                                                u"Amount",
                                                u"VATAmount"};
const std::vector<StringView> OptionalPostingColumns = {u"ExportProjectCodeNumber", u"ProjectCode",
                                                        u"AltResno"};
const std::vector<StringView> ProjectColumns = {u"ProjectCode", u"AltResno"};

bool Contains(const std::vector<StringView>& names, StringView name) {
    return std::any_of(names.begin(), names.end(),
                       [&](StringView n) { return SameText(n, name, TCaseFold::Ascii); });
}

std::string List(const std::vector<StringView>& names) {
    std::string out;
    for (StringView name : names)
        out += (out.empty() ? "" : ", ") + ToUtf8(name);
    return out;
}

[[noreturn]] void Refuse(const std::string& message) {
    throw std::runtime_error(message);
}

// The first word of `sql` and whether anything but blanks and comments
// follows a semicolon outside quotes and comments: enough to tell a single
// query from a statement that writes or a batch.
struct TStatementShape {
    String FirstWord;
    bool MoreThanOne = false;
};

TStatementShape ShapeOfStatement(StringView sql) {
    TStatementShape shape;
    bool afterSemicolon = false;
    for (size_t i = 0; i < sql.size();) {
        const Char c = sql[i];
        const auto skipTo = [&](StringView end, size_t from) {
            const size_t at = sql.find(end, from);
            i = at == StringView::npos ? sql.size() : at + end.size();
        };
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            ++i;
            continue;
        }
        if (c == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-') {
            skipTo(u"\n", i);
            continue;
        }
        if (c == u'/' && i + 1 < sql.size() && sql[i + 1] == u'*') {
            skipTo(u"*/", i + 2);
            continue;
        }
        if (afterSemicolon)
            shape.MoreThanOne = true;
        if (c == u';') {
            afterSemicolon = true;
            ++i;
        } else if (c == u'\'' || c == u'"' || c == u'[') {
            skipTo(c == u'[' ? u"]" : StringView(&sql[i], 1), i + 1);
        } else if (shape.FirstWord.empty() && ((c | 0x20) >= u'a' && (c | 0x20) <= u'z')) {
            for (; i < sql.size() && ((sql[i] | 0x20) >= u'a' && (sql[i] | 0x20) <= u'z'); ++i)
                shape.FirstWord += Char(sql[i] | 0x20);
        } else {
            if (shape.FirstWord.empty())
                shape.FirstWord = u"?";
            ++i;
        }
    }
    return shape;
}

// The export only reads: a statement that is not one SELECT (or WITH ...
// SELECT) is refused before it reaches the database.
void RefuseAllButOneQuery(StringView sql, const char* what) {
    const TStatementShape shape = ShapeOfStatement(sql);
    if (shape.MoreThanOne)
        Refuse(std::string("the ") + what +
               " query holds more than one statement; give a single SELECT");
    if (shape.FirstWord != u"select" && shape.FirstWord != u"with")
        Refuse(std::string("the ") + what + " query is not a SELECT (it begins with \"" +
               ToUtf8(shape.FirstWord) + "\"); the export only reads");
}

// Opens the query with the day's parameters; refuses parameters it has no
// value for.
void OpenForDay(TBaseQuery& query, StringView sql, TDateTime day, const char* what) {
    RefuseAllButOneQuery(sql, what);
    query.SQL().SetText(sql);
    for (const auto& param : query.Params()) {
        const String& name = param->Name();
        if (SameText(name, u"DayStart", TCaseFold::Ascii) ||
            SameText(name, u"Date", TCaseFold::Ascii))
            param->SetAsDateTime(day);
        else if (SameText(name, u"DayEnd", TCaseFold::Ascii))
            param->SetAsDateTime(day + 1);
        else
            Refuse(std::string("the ") + what + " query has the parameter :" + ToUtf8(name) +
                   ", which has no value (known: :Date, :DayStart, :DayEnd)");
    }
    query.Open();
}

void CheckPostingColumns(const TBaseQuery& query, bool projectSystem) {
    for (int i = 0; i < query.FieldCount(); ++i) {
        const String& name = query.Fields(i).FieldName();
        if (!Contains(PostingColumns, name) && !Contains(OptionalPostingColumns, name))
            Refuse("the postings query returns the unknown column \"" + ToUtf8(name) +
                   "\"; it returns " + List(PostingColumns) + " and may return " +
                   List(OptionalPostingColumns));
    }
    std::vector<StringView> required = PostingColumns;
    if (projectSystem)
        required.insert(required.end(), ProjectColumns.begin(), ProjectColumns.end());
    for (StringView name : required)
        if (query.FindField(name) == nullptr)
            Refuse("the postings query lacks the column \"" + ToUtf8(name) + "\"" +
                   (Contains(ProjectColumns, name) ? " (the project system is on)" : ""));
}

// Columns without which a posting row says nothing that can be booked: a
// NULL there would be written as 0.00 and its amount would end up on the
// rounding-difference account.
const std::vector<StringView> NonNullPostingColumns = {u"AccountNumber", u"DateStamp", u"Amount",
                                                       u"VATAmount"};

// The columns a posting row is checked on as it comes.
struct TPostingFields {
    explicit TPostingFields(const TBaseQuery& postings)
        : Amount(postings.FieldByName(u"Amount")), Vat(postings.FieldByName(u"VATAmount")) {
        for (StringView name : NonNullPostingColumns)
            NonNull.push_back(&postings.FieldByName(name));
    }
    const TField& Amount;
    const TField& Vat;
    std::vector<const TField*> NonNull;
};

// The current posting row into the journal object's account line and
// amounts. A row that gives no account line or no amount ends the run: left
// out, its amount would go to the footer, which would post it to the
// rounding-difference account.
void TakePostingRow(TBookKeepingExport& bk, const TRowStream& postings,
                    const TPostingFields& fields) {
    const auto row = [&] { return "posting row " + std::to_string(postings.RowNumber()); };
    for (const TField* field : fields.NonNull)
        if (field->IsNull())
            Refuse(row() + ": the column \"" + ToUtf8(field->FieldName()) +
                   "\" is NULL; nothing was written");
    if (!InitAccountInfo(bk, postings))
        Refuse(row() + " gives no account line (see the daily log); nothing was written");
    try {
        bk.Acc.SumAmount = fields.Amount.AsCurrency().Raw();
        bk.Acc.SumVAT = fields.Vat.AsCurrency().Raw();
    } catch (const std::exception& e) {
        Refuse(row() + ": " + ToUtf8(ExceptionMessage(e)) + "; nothing was written");
    }
}

// The invoice object's field for each column of the invoice query.
std::vector<const THostField*> InvoiceColumns(const TBaseQuery& query) {
    std::vector<const THostField*> fields;
    for (int i = 0; i < query.FieldCount(); ++i) {
        const std::string name = ToUtf8(query.Fields(i).FieldName());
        const THostField* field = FindHostField(InvoiceFields(), name);
        if (field == nullptr)
            Refuse("the invoices query returns the column \"" + name +
                   "\", which names no field of the invoice object (such as FLineDate, "
                   "FAmount, FFirstName)");
        fields.push_back(field);
    }
    return fields;
}

// The value of a column as the field's kind wants it.
Variant ColumnValue(const TField& column, THostFieldKind kind) {
    switch (kind) {
    case THostFieldKind::Bool:
        return Variant(column.AsBoolean());
    case THostFieldKind::Int:
    case THostFieldKind::System:
        return Variant(column.AsInteger());
    case THostFieldKind::Amount:
        return Variant(column.AsCurrency());
    case THostFieldKind::Date:
        return Variant::FromDateTime(column.AsDateTime());
    default:
        return Variant(column.AsString());
    }
}

// The invoice object's fields from the current row of the invoice query.
void FillInvoice(TInvoiceAndCustomerExport& inv, const TRowStream& invoices,
                 const std::vector<const THostField*>& fields, THostHeap& heap) {
    for (int i = 0; i < invoices.FieldCount(); ++i) {
        const TField& column = invoices.Fields(i);
        try {
            StoreHostField(&inv, *fields[i], ColumnValue(column, fields[i]->Kind), heap);
        } catch (const std::exception& e) {
            Refuse("invoice row " + std::to_string(invoices.RowNumber()) + ", column \"" +
                   ToUtf8(column.FieldName()) + "\": " + ToUtf8(ExceptionMessage(e)));
        }
    }
}

// The facts of the prepared objects that decide what the files look like.
std::vector<std::string> Describe(const TBookKeepingExport& bk,
                                  const TInvoiceAndCustomerExport& inv) {
    const auto& systems = EconomySystemNames();
    const auto system = static_cast<size_t>(bk.FEconomySystem);
    std::string vat;
    for (int i = 0; i < VatEntryCount; ++i) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g", GetVat(bk, i));
        vat += (i ? ", " : "") + std::string(rate) + "%";
        const String code = GetVatCode(bk, i);
        if (!code.empty())
            vat += " " + ToUtf8(code);
    }
    auto yes = [](HostBool b) { return b != 0 ? "yes" : "no"; };
    return {"hotel " + std::to_string(bk.FHotID) + " \"" + ToUtf8(Text(bk.FHotelName)) + "\"",
            "accounting system " +
                (system < systems.size() ? std::string(systems[system]) : std::to_string(system)) +
                ", decimal separator \"" + ToUtf8(String(1, bk.FDecSep)) + "\", currency \"" +
                ToUtf8(Text(bk.FSysCurrencyCode)) + "\"",
            "VAT rates " + vat,
            std::string("amounts include VAT: ") + yes(bk.FIncVAT) + ", per department: " +
                yes(bk.FSumPerDepartment) + ", per hotel: " + yes(bk.FSumPerHotel) +
                ", one file per hotel: " + yes(bk.FSumPerHotel && bk.FDominoFileSplitter),
            "journal folder " + ToUtf8(Text(bk.FXFilePath)) + ", debtor folder " +
                ToUtf8(Text(inv.FXFilePath))};
}

// A transaction around everything the run reads, rolled back however the
// run ends: what a query manages to change past the check above (a
// function with side effects, a data-modifying WITH) is never kept.
class TReadOnlyRun {
public:
    explicit TReadOnlyRun(TDbClientConnection* connection) : FConnection(connection) {
        if (FConnection == nullptr)
            Refuse("the export has no database connection");
        FConnection->BeginTransaction();
    }
    ~TReadOnlyRun() {
        try {
            FConnection->Rollback();
        } catch (...) { // a lost connection has nothing left to keep
        }
    }
    TReadOnlyRun(const TReadOnlyRun&) = delete;
    TReadOnlyRun& operator=(const TReadOnlyRun&) = delete;

private:
    TDbClientConnection* FConnection;
};

// The count of the postings written so far. The total is not known before
// the last row has come, so the count stands alone. The first line comes as
// soon as a run is long enough to be shown.
class TProgress {
public:
    explicit TProgress(const TDayExportOptions& options)
        : FOut(options.Progress), FFrom(options.ProgressFrom), FInPlace(options.ProgressInPlace),
          FEvery(options.ProgressEvery), FClock(options.ProgressClock) {}
    void Step(size_t done) {
        if (FOut == nullptr || done < FFrom)
            return;
        if (FInPlace) {
            if (done == FFrom || done % 1000 == 0)
                Print(done, "");
            return;
        }
        const auto now = FClock();
        if (FPrinted == 0 || now - FLast >= FEvery) {
            FLast = now;
            Print(done, "\n");
        }
    }
    // The last count, once the rows have ended.
    void Finish(size_t done) {
        if (FOut == nullptr || done < FFrom || done == 0)
            return;
        if (FInPlace)
            Print(done, "\n");
        else if (FPrinted != done)
            Print(done, "\n");
    }

private:
    void Print(size_t done, const char* end) {
        *FOut << (FInPlace ? "\r" : "") << "tesvora-export: " << done << " postings written" << end
              << std::flush;
        FPrinted = done;
    }

    std::ostream* FOut;
    size_t FFrom;
    bool FInPlace;
    std::chrono::steady_clock::duration FEvery;
    std::function<std::chrono::steady_clock::time_point()> FClock;
    std::chrono::steady_clock::time_point FLast;
    size_t FPrinted = 0;
};

// Both writers are given up (nothing published) unless the run got as far
// as closing them: a row that fails its check ends the run half way, and
// what was written before it must not replace the files of an earlier run.
class TWritersOfTheRun {
public:
    TWritersOfTheRun() = default;
    ~TWritersOfTheRun() {
        if (!FClosed)
            exports::AbandonWriters();
    }
    TWritersOfTheRun(const TWritersOfTheRun&) = delete;
    TWritersOfTheRun& operator=(const TWritersOfTheRun&) = delete;
    void Closed() { FClosed = true; }

private:
    bool FClosed = false;
};

// The journal's lines straight from the postings cursor, each row checked
// as it comes, and its footer; the file stays open (see RunDayExport).
void WriteJournal(TBookKeepingExport& bk, TRowStream& postings, THostHeap& heap,
                  const TDayExportOptions& options, TRunReport& report) {
    const HostRef ref = HostRefOf(&bk);
    report.Call("SetBookKeepingVars", SetBookKeepingVars(heap.NewVariable(ref), 0));
    report.Call("OpenBookKeepingFile", OpenBookKeepingFile(ref));
    report.Call("WriteBookKeepingHeader", WriteBookKeepingHeader(ref));
    const TPostingFields fields(postings);
    TProgress progress(options);
    while (postings.NextRow()) {
        TakePostingRow(bk, postings, fields);
        report.Call("WriteBookKeepingLine", WriteBookKeepingLine(ref));
        progress.Step(postings.RowNumber());
    }
    progress.Finish(postings.RowNumber());
    report.NoteUnbalancedJournals(options.Tolerance);
    report.UnbalancedAllowed = options.AllowUnbalanced;
    report.Call("WriteBookKeepingFooter", WriteBookKeepingFooter(heap.NewVariable(ref)));
}

void CloseJournal(const TBookKeepingExport& bk, TRunReport& report) {
    const std::vector<fs::path> journals = OpenBookKeepingFiles();
    report.Call("CloseBookKeepingFile", CloseBookKeepingFile(0));
    for (const fs::path& file : journals)
        report.Journals.push_back(ReadJournalBalance(file, bk.FDecSep, JournalTrailingColumns(bk)));
    report.Files.insert(report.Files.end(), journals.begin(), journals.end());
}

// The debtor lines straight from the invoices cursor, each row filled into
// the invoice object as it comes, and the footer; the file stays open.
void WriteDebtors(TInvoiceAndCustomerExport& inv, TRowStream& invoices,
                  const std::vector<const THostField*>& fields, THostHeap& heap,
                  TRunReport& report) {
    const HostRef ref = HostRefOf(&inv);
    report.Call("SetInvoiceVars", SetInvoiceVars(heap.NewVariable(ref), 0));
    report.Call("OpenInvoiceFile", OpenInvoiceFile(ref));
    report.Call("WriteInvoiceHeader", WriteInvoiceHeader(ref));
    while (invoices.NextRow()) {
        FillInvoice(inv, invoices, fields, heap);
        report.Call("WriteInvoiceLine", WriteInvoiceLine(ref));
    }
    report.Call("WriteInvoiceFooter", WriteInvoiceFooter(ref));
}

void CloseDebtors(TRunReport& report) {
    const std::vector<fs::path> debtors = OpenInvoiceFiles();
    report.Call("CloseInvoiceFile", CloseInvoiceFile(0));
    report.Files.insert(report.Files.end(), debtors.begin(), debtors.end());
}

} // namespace

String DefaultPostingsSql() {
    return u"SELECT t.AccountNumber, a.VATValueNumber AS VATValueNumberOnAccount, "
           u"a.AccountText,\r\n"
           u"  a.Code, t.DateStamp, a.ExportAccountNumber, c.HotelNumber,\r\n"
           u"  a.ExportProjectCodeNumber, a.ExportDepartmentNumber,\r\n"
           u"  t.FK_DepartmentNumber AS TransactionDepartment,\r\n"
           u"  t.PriceOverwrite * t.Pieces AS Amount, t.VATValue AS VATAmount\r\n"
           u"FROM Transactions t\r\n"
           u"LEFT JOIN Accounts a ON a.AccountNumber = t.AccountNumber\r\n"
           u"LEFT JOIN Customer c ON c.CustomerNumber = t.HotelCustomerNumber\r\n"
           u"WHERE t.DateStamp >= :DayStart AND t.DateStamp < :DayEnd AND t.MovedDeleted = 0\r\n"
           u"ORDER BY t.TransactionNumber";
}

String DefaultInvoicesSql() {
    return u"SELECT i.DateTimeStamp AS FLineDate, i.BillNumber AS FBillNumber,\r\n"
           u"  i.InvoiceNumber AS FInvoiceNumber,\r\n"
           u"  (SELECT SUM(t.PriceOverwrite * t.Pieces) FROM Transactions t\r\n"
           u"   WHERE t.InvoiceBillNumber = i.BillNumber AND t.MovedDeleted = 0) AS FAmount,\r\n"
           u"  c.FIRSTNAME AS FFirstName, c.LASTNAME AS FLastName, c.ADDRESS1 AS FDebtorText1,\r\n"
           u"  c.ADDRESS2 AS FDebtorText2, c.ADDRESS3 AS FDebtorText3,\r\n"
           u"  c.COMPANYFORM AS FCompanyForm, co.ISO_3166_A2 AS FDebtorText7,\r\n"
           u"  c.HotelNumber AS FHotelNumber\r\n"
           u"FROM Invoices i\r\n"
           u"LEFT JOIN Customer c ON c.CustomerNumber = i.HotelCustomerNumber\r\n"
           u"LEFT JOIN Countries co ON co.CountryNumber = c.CountryNumber\r\n"
           u"WHERE i.DateTimeStamp >= :DayStart AND i.DateTimeStamp < :DayEnd\r\n"
           u"ORDER BY i.InvoiceNumber";
}

TRunReport RunDayExport(const TDayExportOptions& options) {
    const std::optional<fs::path> out =
        options.OutFolder ? std::optional(fs::absolute(*options.OutFolder)) : std::nullopt;
    TCurrentFolder folder(options.WorkFolder);
    std::optional<TExportFolderSettings> folders;
    std::optional<TScopedExportSettings> scope;
    if (out) {
        folders.emplace(ExportSettings(), platform::FrameworkPath(*out));
        scope.emplace(*folders);
    }
    THostHeap heap;
    const TLogWatch log;
    TRunReport report;

    auto& bk = heap.New<TBookKeepingExport>(BookKeepingExportClass);
    auto& inv = heap.New<TInvoiceAndCustomerExport>(InvoiceExportClass);
    const bool bkReady = InitValues(bk, nullptr, options.PeriodPath, options.Date);
    const bool invReady = bkReady && InitValues(inv, nullptr, options.PeriodPath, options.Date);
    if (!bkReady || !invReady)
        Refuse("the export objects could not be prepared from the hotel settings (see the "
               "daily log " +
               log.File().string() + ")");

    // The rows go from each cursor to its file one at a time. Both files
    // take their names only once every row of both has been written: a row
    // that fails its check ends the run with nothing published.
    TRowStream postings;
    const TReadOnlyRun readOnly(postings.SQLConnection());
    TWritersOfTheRun writers;
    OpenForDay(postings, options.PostingsSql.empty() ? DefaultPostingsSql() : options.PostingsSql,
               options.Date, "postings");
    CheckPostingColumns(postings, bk.FProjectSystemEnabled != 0);
    report.Prepared = Describe(bk, inv);
    WriteJournal(bk, postings, heap, options, report);
    postings.Close();
    TRowStream invoices;
    OpenForDay(invoices, options.InvoicesSql.empty() ? DefaultInvoicesSql() : options.InvoicesSql,
               options.Date, "invoices");
    const std::vector<const THostField*> invoiceFields = InvoiceColumns(invoices);
    WriteDebtors(inv, invoices, invoiceFields, heap, report);
    invoices.Close();
    CloseJournal(bk, report);
    CloseDebtors(report);
    writers.Closed();
    report.LogLines = log.NewLines();
    return report;
}

} // namespace tesvora::tools
