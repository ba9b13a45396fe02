/*
 * Reads one export run from its JSON object, fills the host's export records for the bookkeeping
 * and invoice families through the field tables, and replays the library's exported calls in the
 * host's order, collecting each call's answer, the files written and their journal balances in a
 * report. Every section, field and line is parsed and stored before the first export call, so a
 * malformed run raises std::runtime_error with the field's path and writes nothing. The records,
 * their texts and the variables passed to the exports all live on one THostHeap for the whole run.
 */
#include "ExportRun.h"

#include <cstdio>
#include <stdexcept>

#include "HostFields.h"
#include "export/Exports.h"
#include "export/HostHeap.h"
#include "platform/Folders.h"
#include "util/DateTime.h"

namespace tesvora::tools {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Never returns; every parse error goes through here so its message starts with the dotted path of
// the entry, such as bookkeeping.lines[2].SumAmount.
[[noreturn]] void Fail(const std::string& field, const std::string& what) {
    throw std::runtime_error("field \"" + field + "\": " + what);
}

bool AsBool(const std::string& field, const json& v) {
    if (!v.is_boolean())
        Fail(field, "expected true or false");
    return v.get<bool>();
}

int32_t AsInt(const std::string& field, const json& v) {
    // The range is checked on the 64-bit value before narrowing, so 3000000000 is rejected instead
    // of wrapping to a negative number.
    if (!v.is_number_integer() || v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX)
        Fail(field, "expected a 32-bit integer");
    return static_cast<int32_t>(v.get<int64_t>());
}

String AsText(const std::string& field, const json& v) {
    if (!v.is_string())
        Fail(field, "expected a text");
    return FromUtf8(v.get<std::string>());
}

// Returns the raw Currency value; a parse failure of any kind becomes the field error, and since
// Fail never returns, no value is needed after the catch.
int64_t AsAmount(const std::string& field, const json& v) {
    try {
        // Numbers go through their shortest text, so 0.125 stays 0.125.
        return Currency::Parse(v.is_string() ? v.get<std::string>() : v.dump()).Raw();
    } catch (const std::exception&) {
        Fail(field, "expected an amount with at most four decimals, as \"1250.00\"");
    }
}

TDateTime AsDate(const std::string& field, const json& v) {
    // A non-string value becomes empty text, which sscanf cannot match, so it fails like a
    // malformed date.
    const std::string text = v.is_string() ? v.get<std::string>() : std::string();
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // Exactly three conversions are required: any character after the day fills tail and makes
    // sscanf return 4, so trailing text is rejected; IsValidDate then rejects a month 13 or a day
    // beyond the month.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || !IsValidDate(y, m, d))
        Fail(field, "expected a date as \"YYYY-MM-DD\"");
    return EncodeDate(y, m, d);
}

// The value of a run-file entry for a field of that kind.
Variant JsonValue(const THostField& field, const std::string& where, const json& v) {
    switch (field.Kind) {
    case THostFieldKind::Text:
    case THostFieldKind::CountedText:
        return Variant(AsText(where, v));
    case THostFieldKind::Bool:
        return Variant(AsBool(where, v));
    case THostFieldKind::Int:
        return Variant(AsInt(where, v));
    case THostFieldKind::Amount:
        return Variant(Currency::FromRaw(AsAmount(where, v)));
    case THostFieldKind::Date:
        return Variant::FromDateTime(AsDate(where, v));
    case THostFieldKind::Char: {
        // The check is on the converted text, so one character that needs two UTF-16 code units
        // counts as two and fails.
        const String text = AsText(where, v);
        if (text.size() != 1)
            Fail(where, "expected one character");
        return Variant(text);
    }
    case THostFieldKind::System: {
        // The name is matched exactly and its position in EconomySystemNames becomes the stored
        // number, so "esNavision" gives 4; a non-string or unknown name falls through to Fail.
        const std::string name = v.is_string() ? v.get<std::string>() : std::string();
        const auto& names = EconomySystemNames();
        for (size_t i = 0; i < names.size(); ++i)
            if (name == names[i])
                return Variant(static_cast<int32_t>(i));
        Fail(where, "expected an accounting system such as \"esNavision\"");
    }
    }
    // Reached only for a kind none of the cases above handles.
    Fail(where, "has a kind this tool does not know");
}

// Applies the entries of `values` to the record through its field table.
void Apply(void* record, const json& values, const std::string& where,
           const std::vector<THostField>& fields, THostHeap& heap) {
    // A null value (a missing section or line entry) leaves the record as it is.
    if (values.is_null())
        return;
    if (!values.is_object())
        throw std::runtime_error(where + ": expected an object of fields");
    for (const auto& [name, value] : values.items()) {
        const THostField* field = FindHostField(fields, name);
        if (field == nullptr)
            throw std::runtime_error(where + ": unknown field \"" + name + "\"");
        // The dotted path, such as invoice.export.FAmount, is what JsonValue's errors name.
        const std::string at = where + "." + name;
        StoreHostField(record, *field, JsonValue(*field, at, value), heap);
    }
}

} // namespace

// The keys of the top level and of each family section are checked before any record is made.
TRunReport RunExport(const json& run, const TRunOptions& options) {
    if (!run.is_object())
        throw std::runtime_error("the run file must hold one JSON object");
    for (const auto& [key, value] : run.items())
        if (key != "export" && key != "bookkeeping" && key != "invoice")
            throw std::runtime_error("unknown section \"" + key + "\"");
    const json empty = json::object();
    const json& common = run.contains("export") ? run["export"] : empty;
    const bool haveBookkeeping = run.contains("bookkeeping");
    const bool haveInvoice = run.contains("invoice");
    if (!haveBookkeeping && !haveInvoice)
        throw std::runtime_error(
            "the run has neither a \"bookkeeping\" nor an \"invoice\" section");

    // The work folder first: relative paths of the run are taken from there.
    const std::optional<fs::path> out =
        options.OutFolder ? std::optional(fs::absolute(*options.OutFolder)) : std::nullopt;
    // The output folder was made absolute above, before this changes the current folder, so a
    // relative OutFolder still names a folder under the caller's current folder.
    TCurrentFolder folder(options.WorkFolder);
    THostHeap heap;
    const TLogWatch log;
    TRunReport report;

    // Each pointer stays null when its family has no section; every later step for a family tests
    // it, or loops over lines that are empty without the section.
    TBookKeepingExport* bk = nullptr;
    TInvoiceAndCustomerExport* inv = nullptr;
    const json& bkSection = haveBookkeeping ? run["bookkeeping"] : empty;
    const json& invSection = haveInvoice ? run["invoice"] : empty;
    for (const auto* section : {&bkSection, &invSection})
        for (const auto& [key, value] : section->items())
            if (key != "export" && key != "lines")
                throw std::runtime_error("unknown entry \"" + key + "\" in a family section");
    if (haveBookkeeping) {
        bk = &heap.New<TBookKeepingExport>(BookKeepingExportClass);
        Apply(bk, common, "export", FinancialFields(), heap);
        // The shared "export" fields go in first and the family's own second, so a field set in
        // both takes the family's value; OutFolder is applied last and wins over both.
        Apply(bk, bkSection.value("export", json::object()), "bookkeeping.export",
              FinancialFields(), heap);
        if (out)
            SetText(bk->FXFilePath, platform::FrameworkPath(*out));
    }
    if (haveInvoice) {
        inv = &heap.New<TInvoiceAndCustomerExport>(InvoiceExportClass);
        Apply(inv, common, "export", FinancialFields(), heap);
        Apply(inv, invSection.value("export", json::object()), "invoice.export", InvoiceFields(),
              heap);
        if (out)
            SetText(inv->FXFilePath, platform::FrameworkPath(*out));
    }
    // Every line is checked before the first export call, so a bad run file
    // leaves no half-written export behind.
    const json bkLines = bkSection.value("lines", json::array());
    const json invLines = invSection.value("lines", json::array());
    if (!bkLines.is_array() || !invLines.is_array())
        throw std::runtime_error("\"lines\" must be a list");
    std::vector<TAccountInfo> accounts;
    // Each line starts from a zeroed record stamped with the export's FSysDate; a DateStamp in the
    // line overrides it because Apply runs after. bk cannot be null here, since lines exist only
    // when the bookkeeping section does.
    for (size_t i = 0; i < bkLines.size(); ++i) {
        TAccountInfo acc{};
        acc.DateStamp = bk->FSysDate;
        Apply(&acc, bkLines[i], "bookkeeping.lines[" + std::to_string(i) + "]", AccountFields(),
              heap);
        accounts.push_back(acc);
    }
    if (inv != nullptr) {
        TInvoiceAndCustomerExport probe = *inv;
        for (size_t i = 0; i < invLines.size(); ++i)
            Apply(&probe, invLines[i], "invoice.lines[" + std::to_string(i) + "]", InvoiceFields(),
                  heap);
    }

    // The host's order: set, open and header per family, the lines, then
    // footer and close per family.
    if (bk != nullptr) {
        // Each answer is recorded under the call's name, so the report can count calls that
        // answered false.
        report.Call("SetBookKeepingVars", SetBookKeepingVars(heap.NewVariable(HostRefOf(bk)), 0));
        report.Call("OpenBookKeepingFile", OpenBookKeepingFile(HostRefOf(bk)));
        report.Call("WriteBookKeepingHeader", WriteBookKeepingHeader(HostRefOf(bk)));
    }
    if (inv != nullptr) {
        report.Call("SetInvoiceVars", SetInvoiceVars(heap.NewVariable(HostRefOf(inv)), 0));
        report.Call("OpenInvoiceFile", OpenInvoiceFile(HostRefOf(inv)));
        report.Call("WriteInvoiceHeader", WriteInvoiceHeader(HostRefOf(inv)));
    }
    for (const TAccountInfo& acc : accounts) {
        // The record's Acc is overwritten per line; bk is non-null whenever accounts has entries.
        bk->Acc = acc;
        report.Call("WriteBookKeepingLine", WriteBookKeepingLine(HostRefOf(bk)));
    }
    for (size_t i = 0; i < invLines.size(); ++i) {
        // Only the fields named in a line change; any field it omits keeps the value from the
        // export section or an earlier line.
        Apply(inv, invLines[i], "invoice.lines", InvoiceFields(), heap);
        report.Call("WriteInvoiceLine", WriteInvoiceLine(HostRefOf(inv)));
    }
    if (bk != nullptr) {
        report.Call("WriteBookKeepingFooter",
                    WriteBookKeepingFooter(heap.NewVariable(HostRefOf(bk))));
        // The list of open journal files is taken before the close call; afterwards each file is
        // read back with the export's decimal separator and trailing columns to check its balance.
        const std::vector<fs::path> journals = OpenBookKeepingFiles();
        report.Call("CloseBookKeepingFile", CloseBookKeepingFile(0));
        for (const fs::path& file : journals)
            report.Journals.push_back(
                ReadJournalBalance(file, bk->FDecSep, JournalTrailingColumns(*bk)));
        report.Files.insert(report.Files.end(), journals.begin(), journals.end());
    }
    if (inv != nullptr) {
        report.Call("WriteInvoiceFooter", WriteInvoiceFooter(HostRefOf(inv)));
        const std::vector<fs::path> debtors = OpenInvoiceFiles();
        report.Call("CloseInvoiceFile", CloseInvoiceFile(0));
        report.Files.insert(report.Files.end(), debtors.begin(), debtors.end());
    }
    // Only the lines logged since the watch was created at the start of the run.
    report.LogLines = log.NewLines();
    return report;
}

} // namespace tesvora::tools
