#include "ExportRun.h"

#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "export/Exports.h"
#include "export/HostHeap.h"
#include "log/FileLog.h"
#include "platform/AnsiCodePage.h"
#include "platform/Folders.h"
#include "util/DateTime.h"
#include "util/Exceptions.h"

namespace tesvora::tools {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

[[noreturn]] void Fail(const std::string& field, const std::string& what) {
    throw std::runtime_error("field \"" + field + "\": " + what);
}

bool AsBool(const std::string& field, const json& v) {
    if (!v.is_boolean())
        Fail(field, "expected true or false");
    return v.get<bool>();
}

int32_t AsInt(const std::string& field, const json& v) {
    if (!v.is_number_integer() || v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX)
        Fail(field, "expected a 32-bit integer");
    return static_cast<int32_t>(v.get<int64_t>());
}

String AsText(const std::string& field, const json& v) {
    if (!v.is_string())
        Fail(field, "expected a text");
    return FromUtf8(v.get<std::string>());
}

int64_t AsAmount(const std::string& field, const json& v) {
    try {
        // Numbers go through their shortest text, so 0.125 stays 0.125.
        return Currency::Parse(v.is_string() ? v.get<std::string>() : v.dump()).Raw();
    } catch (const std::exception&) {
        Fail(field, "expected an amount with at most four decimals, as \"1250.00\"");
    }
}

TDateTime AsDate(const std::string& field, const json& v) {
    const std::string text = v.is_string() ? v.get<std::string>() : std::string();
    int y = 0, m = 0, d = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || !IsValidDate(y, m, d))
        Fail(field, "expected a date as \"YYYY-MM-DD\"");
    return EncodeDate(y, m, d);
}

template <class T> using TSetter = std::function<void(T&, const std::string&, const json&)>;
template <class T> using TFieldTable = std::map<std::string, TSetter<T>, std::less<>>;

#define TEXT_FIELD(Type, Name)                                                                     \
    {                                                                                              \
#Name,                                                                                     \
            [](Type & o, const std::string& f, const json& v) { SetText(o.Name, AsText(f, v)); }   \
    }
#define BOOL_FIELD(Type, Name)                                                                     \
    {                                                                                              \
#Name,                                                                                     \
            [](Type & o, const std::string& f, const json& v) { o.Name = AsBool(f, v) ? 1 : 0; }   \
    }
#define INT_FIELD(Type, Name)                                                                      \
    {                                                                                              \
#Name, [](Type & o, const std::string& f, const json& v) { o.Name = AsInt(f, v); }         \
    }
#define AMOUNT_FIELD(Type, Name)                                                                   \
    {                                                                                              \
#Name, [](Type & o, const std::string& f, const json& v) { o.Name = AsAmount(f, v); }      \
    }
#define DATE_FIELD(Type, Name)                                                                     \
    {                                                                                              \
#Name, [](Type & o, const std::string& f, const json& v) { o.Name = AsDate(f, v); }        \
    }

const char* const EconomySystems[] = {"esNone",          "esConcorde45",
                                      "esKompas",        "esHogia",
                                      "esNavision",      "esHansa",
                                      "esVismaGlobal",   "esVisma",
                                      "esVismaRubicon",  "esRaindanceKarlstad",
                                      "esSIEClassic",    "esBriljant",
                                      "esXOR",           "esSPCS",
                                      "esRaindanceLund", "esSoftOne",
                                      "esTeleNor",       "esScala",
                                      "esUNImicro",      "esSIEXML",
                                      "esRaindanceArko", "esRaindanceSundsvall",
                                      "esPrisme",        "esAgresso",
                                      "esWebFinance",    "esInfoEasy",
                                      "esAgressoWiks",   "Sage"};

const TFieldTable<TFinancialExport>& FinancialFields() {
    using T = TFinancialExport;
    static const TFieldTable<T> table = {
        INT_FIELD(T, FHotID),
        INT_FIELD(T, FInvoiceCounterPostAccNo),
        {"FDecSep",
         [](T& o, const std::string& f, const json& v) {
             const String text = AsText(f, v);
             if (text.size() != 1)
                 Fail(f, "expected one character");
             o.FDecSep = text[0];
         }},
        TEXT_FIELD(T, FFieldSep),
        {"FEconomySystem",
         [](T& o, const std::string& f, const json& v) {
             const std::string name = v.is_string() ? v.get<std::string>() : std::string();
             for (size_t i = 0; i < std::size(EconomySystems); ++i)
                 if (name == EconomySystems[i]) {
                     o.FEconomySystem = static_cast<TEconomySystem>(i);
                     return;
                 }
             Fail(f, "expected an accounting system such as \"esNavision\"");
         }},
        TEXT_FIELD(T, FHotelName),
        TEXT_FIELD(T, FHotOrgNr),
        TEXT_FIELD(T, FXFilePath),
        BOOL_FIELD(T, FIncVAT),
        DATE_FIELD(T, FSysDate),
        BOOL_FIELD(T, FSumPerDepartment),
        BOOL_FIELD(T, FSumPerHotel),
        BOOL_FIELD(T, FUseExportDepartmentInNavisionBookkeepingExport),
        BOOL_FIELD(T, FDominoFileSplitter),
        BOOL_FIELD(T, FAllowCommasInExport),
        BOOL_FIELD(T, FUseInvoiceNumber),
        BOOL_FIELD(T, FExportCPRNumber),
        BOOL_FIELD(T, FExportFlags),
        BOOL_FIELD(T, FExportUseRegionalSettings),
        BOOL_FIELD(T, FExportCompanyForm),
    };
    return table;
}

const TFieldTable<TAccountInfo>& AccountFields() {
    using T = TAccountInfo;
    static const TFieldTable<T> table = {
        TEXT_FIELD(T, Code),
        TEXT_FIELD(T, AccountNumber),
        TEXT_FIELD(T, AccountText),
        TEXT_FIELD(T, ExportDepartmentNumber),
        TEXT_FIELD(T, ActiveDepartment),
        TEXT_FIELD(T, Kostnadsstalle),
        AMOUNT_FIELD(T, SumAmount),
        AMOUNT_FIELD(T, SumVAT),
        DATE_FIELD(T, DateStamp),
        INT_FIELD(T, ActiveHotelNumber),
    };
    return table;
}

const TFieldTable<TInvoiceAndCustomerExport>& InvoiceFields(THostHeap& heap) {
    using T = TInvoiceAndCustomerExport;
    // Counted texts of the current run are laid out on its heap.
    static THostHeap* current = nullptr;
    current = &heap;
    static const TFieldTable<T> table = {
        BOOL_FIELD(T, FExportOffsetDate),
        BOOL_FIELD(T, FExportExtraText),
        BOOL_FIELD(T, FExportHotelNumber),
        BOOL_FIELD(T, FUseAlternateText6),
        BOOL_FIELD(T, FExportTrailingText),
        BOOL_FIELD(T, FKindIsK),
        INT_FIELD(T, FBillNumber),
        INT_FIELD(T, FInvoiceNumber),
        INT_FIELD(T, FOptionalNumber),
        INT_FIELD(T, FTailNumber),
        INT_FIELD(T, FHotelNumber),
        INT_FIELD(T, FOffsetDays),
        AMOUNT_FIELD(T, FAmount),
        DATE_FIELD(T, FLineDate),
        TEXT_FIELD(T, FTailText),
        TEXT_FIELD(T, FTrailingText),
        TEXT_FIELD(T, FFirstName),
        TEXT_FIELD(T, FLastName),
        TEXT_FIELD(T, FDebtorText1),
        TEXT_FIELD(T, FDebtorText2),
        TEXT_FIELD(T, FDebtorText3),
        TEXT_FIELD(T, FDebtorText4),
        TEXT_FIELD(T, FDebtorText5),
        TEXT_FIELD(T, FDebtorText6),
        TEXT_FIELD(T, FDebtorText6Alt),
        TEXT_FIELD(T, FDebtorText7),
        TEXT_FIELD(T, FExtraText),
        TEXT_FIELD(T, FCompanyForm),
        TEXT_FIELD(T, FFlagText1),
        TEXT_FIELD(T, FFlagText2),
        TEXT_FIELD(T, FFlagText3),
        TEXT_FIELD(T, FFlagText4),
        TEXT_FIELD(T, FCPRNumber),
        {"FExtraTextOverride",
         [](T& o, const std::string& f, const json& v) {
             o.FExtraTextOverride = current->NewText(AsText(f, v));
         }},
    };
    return table;
}

// Applies the fields of `values` through the first table that knows each.
template <class T, class Base = T>
void Apply(T& object, const json& values, const std::string& where, const TFieldTable<T>& own,
           const TFieldTable<Base>* base = nullptr) {
    if (values.is_null())
        return;
    if (!values.is_object())
        throw std::runtime_error(where + ": expected an object of fields");
    for (const auto& [name, value] : values.items()) {
        if (auto it = own.find(name); it != own.end()) {
            it->second(object, where + "." + name, value);
            continue;
        }
        if (base != nullptr) {
            if (auto it = base->find(name); it != base->end()) {
                it->second(object, where + "." + name, value);
                continue;
            }
        }
        throw std::runtime_error(where + ": unknown field \"" + name + "\"");
    }
}

void ApplyFinancial(TFinancialExport& object, const json& values, const std::string& where) {
    Apply<TFinancialExport>(object, values, where, FinancialFields());
}

// The daily log that WriteLog uses right now.
std::string LogFileOfToday() {
    const String name = platform::CurrentFolder() + u"\\Logs\\" +
                        FormatDateTime(u"yyyymmdd", Now()) + u"." +
                        ExeBaseName(platform::ExecutablePath()) + u".Txt";
    return platform::NativePath(name).string();
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class TCurrentFolder {
public:
    explicit TCurrentFolder(const std::optional<fs::path>& folder)
        : FSaved(platform::CurrentFolder()) {
        if (!folder)
            return;
        fs::create_directories(*folder);
        if (!platform::SetCurrentFolder(platform::FrameworkPath(fs::absolute(*folder))))
            throw std::runtime_error("cannot enter the work folder " + folder->string());
    }
    ~TCurrentFolder() { (void)platform::SetCurrentFolder(FSaved); }
    TCurrentFolder(const TCurrentFolder&) = delete;
    TCurrentFolder& operator=(const TCurrentFolder&) = delete;

private:
    String FSaved;
};

} // namespace

bool TRunReport::AllTrue() const {
    for (const auto& call : Calls)
        if (!call.Result)
            return false;
    return true;
}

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
    TCurrentFolder folder(options.WorkFolder);
    THostHeap heap;

    TRunReport report;
    auto call = [&](const char* name, HostBool result) {
        report.Calls.push_back({name, result != 0});
    };
    const std::string logFile = LogFileOfToday();
    const size_t logBefore = ReadLines(logFile).size();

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
        ApplyFinancial(*bk, common, "export");
        ApplyFinancial(*bk, bkSection.value("export", json::object()), "bookkeeping.export");
        if (out)
            SetText(bk->FXFilePath, platform::FrameworkPath(*out));
    }
    if (haveInvoice) {
        inv = &heap.New<TInvoiceAndCustomerExport>(InvoiceExportClass);
        ApplyFinancial(*inv, common, "export");
        Apply<TInvoiceAndCustomerExport, TFinancialExport>(
            *inv, invSection.value("export", json::object()), "invoice.export", InvoiceFields(heap),
            &FinancialFields());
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
    for (size_t i = 0; i < bkLines.size(); ++i) {
        TAccountInfo acc{};
        acc.DateStamp = bk->FSysDate;
        Apply<TAccountInfo>(acc, bkLines[i], "bookkeeping.lines[" + std::to_string(i) + "]",
                            AccountFields());
        accounts.push_back(acc);
    }
    if (inv != nullptr) {
        TInvoiceAndCustomerExport probe = *inv;
        for (size_t i = 0; i < invLines.size(); ++i)
            Apply<TInvoiceAndCustomerExport, TFinancialExport>(
                probe, invLines[i], "invoice.lines[" + std::to_string(i) + "]", InvoiceFields(heap),
                &FinancialFields());
    }

    // The host's order: set, open and header per family, the lines, then
    // footer and close per family.
    if (bk != nullptr) {
        call("SetBookKeepingVars", SetBookKeepingVars(heap.NewVariable(HostRefOf(bk)), 0));
        call("OpenBookKeepingFile", OpenBookKeepingFile(HostRefOf(bk)));
        call("WriteBookKeepingHeader", WriteBookKeepingHeader(HostRefOf(bk)));
    }
    if (inv != nullptr) {
        call("SetInvoiceVars", SetInvoiceVars(heap.NewVariable(HostRefOf(inv)), 0));
        call("OpenInvoiceFile", OpenInvoiceFile(HostRefOf(inv)));
        call("WriteInvoiceHeader", WriteInvoiceHeader(HostRefOf(inv)));
    }
    for (const TAccountInfo& acc : accounts) {
        bk->Acc = acc;
        call("WriteBookKeepingLine", WriteBookKeepingLine(HostRefOf(bk)));
    }
    for (size_t i = 0; i < invLines.size(); ++i) {
        Apply<TInvoiceAndCustomerExport, TFinancialExport>(*inv, invLines[i], "invoice.lines",
                                                           InvoiceFields(heap), &FinancialFields());
        call("WriteInvoiceLine", WriteInvoiceLine(HostRefOf(inv)));
    }
    if (bk != nullptr) {
        call("WriteBookKeepingFooter", WriteBookKeepingFooter(heap.NewVariable(HostRefOf(bk))));
        call("CloseBookKeepingFile", CloseBookKeepingFile(0));
    }
    if (inv != nullptr) {
        call("WriteInvoiceFooter", WriteInvoiceFooter(HostRefOf(inv)));
        call("CloseInvoiceFile", CloseInvoiceFile(0));
    }

    std::set<fs::path> files;
    for (TFinancialExport* object :
         {static_cast<TFinancialExport*>(bk), static_cast<TFinancialExport*>(inv)}) {
        if (object == nullptr)
            continue;
        const fs::path base = platform::NativePath(Text(object->FXFilePath));
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(base, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (it->is_regular_file() && name.size() == 12 && name.ends_with(".DAT") &&
                (name.starts_with("BR") || name.starts_with("DB")))
                files.insert(it->path());
        }
    }
    report.Files.assign(files.begin(), files.end());
    const std::vector<std::string> log = ReadLines(logFile);
    if (log.size() > logBefore)
        report.LogLines.assign(log.begin() + static_cast<std::ptrdiff_t>(logBefore), log.end());
    return report;
}

void PrintReport(const TRunReport& report, std::ostream& out) {
    out << "Calls:\n";
    for (size_t i = 0; i < report.Calls.size();) {
        size_t j = i;
        size_t trueCount = 0;
        while (j < report.Calls.size() && report.Calls[j].Export == report.Calls[i].Export) {
            trueCount += report.Calls[j].Result ? 1 : 0;
            ++j;
        }
        out << "  " << report.Calls[i].Export;
        if (j - i > 1)
            out << " x" << (j - i) << ": " << trueCount << " true, " << (j - i - trueCount)
                << " false\n";
        else
            out << ": " << (trueCount == 1 ? "true" : "false") << "\n";
        i = j;
    }
    out << "Files written:\n";
    for (const auto& file : report.Files) {
        const auto lines = ReadLines(file.string());
        out << "  " << file.string() << " (" << lines.size() << " lines, " << fs::file_size(file)
            << " bytes)\n";
        for (const auto& line : lines) // the files are in the ANSI code page
            out << "    " << ToUtf8(platform::Utf16FromAnsi(line)) << "\n";
    }
    if (report.Files.empty())
        out << "  none\n";
    out << "Daily log:\n";
    for (const auto& line : report.LogLines)
        out << "  " << ToUtf8(platform::Utf16FromAnsi(line)) << "\n";
    if (report.LogLines.empty())
        out << "  nothing logged\n";
}

} // namespace tesvora::tools
