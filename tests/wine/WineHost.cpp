// A 32-bit Windows host for NavisionExport.dll, run under Wine by CTest.
//
// It does what the hotel system does: loads the DLL with LoadLibrary, finds
// the eighteen exports by their plain names, lays out its export objects
// (class descriptors with the name 56 bytes before them, short strings,
// counted texts), drives the bookkeeping, invoice and customer families in
// the host's order and compares the files written with the expected bytes.
// The 32-bit build runs every check twice: with the x87 unit as the C
// runtime starts it (64-bit significand) and at 53-bit precision, as some
// hosts run it, to show that the posted amounts do not depend on it. Each
// pass also posts a journal of many halfway amounts and compares each with
// the rounding that the x87 unit itself gives at full precision. The same
// source also builds for 64-bit Windows (one pass), for machines that cannot
// run 32-bit code. Prints one line per check and "N passed, M failed"; exits
// non-zero on any failure.
//
//   WineHost.exe [<dll> [<project version>]]
// With the project version (major.minor.patch) it also checks the DLL's
// version resource, read back as the hotel system's support reads it, and
// the daily log's start line.
#include <windows.h>

#include <float.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/ExportRecords.h"
#include "export/HostHeap.h"
#include "platform/FileVersion.h"
#include "util/DateTime.h"
#include "util/Win32CL.h"

using namespace tesvora;

namespace {

using FnRef = HostBool(__stdcall*)(HostRef);
using FnRef2 = HostBool(__stdcall*)(HostRef, uint32_t);
using FnDecSep = char16_t(__stdcall*)(uint32_t);

// One function pointer per DLL export, filled in by Find in wmain. All are __stdcall; the
// Open/Write/Close exports take only a HostRef, the two Set...Vars exports take an extra uint32_t,
// and GetDecSep maps a uint32_t to a char16_t.
struct TExports {
    FnRef2 SetBookKeepingVars, SetInvoiceVars;
    FnRef OpenBookKeepingFile, WriteBookKeepingHeader, WriteBookKeepingLine, WriteBookKeepingFooter,
        CloseBookKeepingFile, OpenInvoiceFile, WriteInvoiceHeader, WriteInvoiceLine,
        WriteInvoiceFooter, CloseInvoiceFile, OpenCustomerFile, WriteCustomerHeader,
        WriteCustomerLine, WriteCustomerFooter, CloseCustomerFile;
    FnDecSep GetDecSep;
};

// These counters are shared by every check. wmain prints them in the summary line and returns
// non-zero when Failed is above zero.
int Passed = 0, Failed = 0;
std::string PassName; // "[x87 53-bit] " while that pass runs

// Each call bumps exactly one counter and prints one line prefixed with the current pass name. The
// detail text is printed only on failure.
void Check(bool ok, const std::string& what, const std::string& detail = {}) {
    if (ok) {
        ++Passed;
        std::printf("PASS %s%s\n", PassName.c_str(), what.c_str());
    } else {
        ++Failed;
        std::printf("FAIL %s%s %s\n", PassName.c_str(), what.c_str(), detail.c_str());
    }
}

// Reads the x87 control word with fnstcw, which holds the precision-control bits (8-9) and the
// rounding-control bits (10-11).
unsigned short X87Control() {
    unsigned short cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

void SetX87Control(unsigned short cw) {
    __asm__ volatile("fldcw %0" : : "m"(cw));
}

// An amount (in ten-thousandths) rounded to hundredths the way the journal
// posts it, worked out here on the x87 unit itself at full precision,
// rounding to nearest: q = v / 10000, n = rint(q * 100), the result
// rint(n * (1 / 100) * 10000). The host's own control word comes back after.
long long X87Hundredths(long long raw) {
    // The saved word holds whatever precision the current pass chose, and it is put back at the
    // end, so the pass's setting survives this helper.
    const unsigned short saved = X87Control();
    // Clears bits 8-11 and sets precision control to 11 (64-bit significand), leaving rounding
    // control at 00 (round to nearest even).
    SetX87Control(static_cast<unsigned short>((saved & ~0x0F00u) | 0x0300u));
    // volatile makes each step be stored and reloaded as a long double. The compiler can then
    // neither fold nor fuse the steps, and each rounds on the x87 unit in the order shown.
    volatile long double hundred = 100, scale = 10000;
    volatile long double hundredth = 1 / hundred;
    volatile long double quotient = static_cast<long double>(raw) / scale;
    // rintl rounds in the current mode, nearest even. Whether a halfway amount goes up or down
    // therefore depends on whether quotient * 100 landed just above, on, or below the .5.
    volatile long double cents = rintl(quotient * hundred);
    volatile long double rounded = cents * hundredth;
    // Scaling back to ten-thousandths and rounding to an integer removes the binary error of the
    // hundredth. For example, 29 cents gives 0.29 * 10000, which comes back as 2900.
    const long long result = std::llrintl(rounded * scale);
    SetX87Control(saved);
    return result;
}

// Formats ten-thousandths as sign, whole units and two decimal digits; digits past the hundredths
// are dropped, so the input is expected to be rounded already. The magnitude is taken in unsigned
// arithmetic, so even the most negative value negates without overflow. Example: -199100 gives 19
// and 9100 / 100 = 91, so "-19.91".
std::string AmountText(long long raw) {
    const unsigned long long magnitude = raw < 0 ? 0ull - static_cast<unsigned long long>(raw)
                                                 : static_cast<unsigned long long>(raw);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%s%llu.%02llu", raw < 0 ? "-" : "", magnitude / 10000,
                  magnitude % 10000 / 100);
    return buffer;
}

// Makes file contents readable in a failure detail: CR and LF are shown as \r and \n, and any
// other byte outside printable ASCII is shown as \xNN (0xE9 becomes "\xe9").
std::string Escape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        char buffer[8];
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c < 32 || c > 126) {
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            out += buffer;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

// Binary mode keeps the CRLF pairs intact. A file that cannot be opened yields an empty string,
// which CheckFile reports as a mismatch.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void CheckFile(const std::string& path, const std::string& expected) {
    const std::string actual = ReadFile(path);
    Check(actual == expected, "file " + path,
          "\n  expected: " + Escape(expected) + "\n  actual:   " + Escape(actual));
}

// Looks the export up by its undecorated name. On a miss it clears ok and prints a FAIL line, but
// still returns the null pointer cast to F, so callers must test ok before calling anything. The
// cast through void* converts FARPROC to the target pointer type.
template <class F> F Find(HMODULE dll, const char* name, bool& ok) {
    auto* p = GetProcAddress(dll, name);
    if (p == nullptr) {
        ok = false;
        std::printf("FAIL export %s not found\n", name);
    }
    return reinterpret_cast<F>(reinterpret_cast<void*>(p));
}

// Keeps only the low byte of each wchar_t, so only ASCII paths and arguments pass through
// unchanged.
std::string Narrow(const std::wstring& w) {
    std::string out;
    for (wchar_t c : w)
        out += static_cast<char>(c);
    return out;
}

// Fills in the Acc record that one journal line is written from; the amounts are parsed from
// decimal text into raw currency values.
void SetAcc(TBookKeepingExport& xp, const char16_t* code, const char16_t* account,
            const char16_t* text, const char* amount, const char* vat) {
    SetText(xp.Acc.Code, code);
    SetText(xp.Acc.AccountNumber, account);
    SetText(xp.Acc.AccountText, text);
    xp.Acc.SumAmount = Currency::Parse(amount).Raw();
    xp.Acc.SumVAT = Currency::Parse(vat).Raw();
}

void BookKeepingExport(const TExports& x, THostHeap& heap, const std::string& work) {
    // The object is created in the host heap behind its class descriptor. SetBookKeepingVars and
    // WriteBookKeepingFooter receive the variable that holds the reference, while the other calls
    // receive the reference itself.
    auto& xp = heap.New<TBookKeepingExport>(BookKeepingExportClass);
    const HostRef ref = HostRefOf(&xp);
    const HostRef variable = heap.NewVariable(ref);
    SetText(xp.FXFilePath, FromUtf8(work + "\\journal"));
    // The date 5 Nov 2014 gives both the file name BR051114.DAT and the "05.11.14" first column in
    // the expected rows.
    xp.FSysDate = EncodeDate(2014, 11, 5);
    xp.FDecSep = u'.';
    // With both sums switched on, each expected row ends with the department ("12") and hotel
    // ("1") columns.
    xp.FSumPerDepartment = 1;
    xp.FSumPerHotel = 1;
    xp.Acc.DateStamp = EncodeDate(2014, 11, 5);
    xp.Acc.ActiveHotelNumber = 1;
    SetText(xp.Acc.ActiveDepartment, u"12");

    // Before SetBookKeepingVars and OpenBookKeepingFile have run, a line must be refused.
    Check(x.WriteBookKeepingLine(ref) == 0, "line before open answers false");
    Check(x.SetBookKeepingVars(variable, 0) == 1, "SetBookKeepingVars");
    // The stored three-character separator begins with a quote and a comma; it joins the quoted
    // columns seen in the expected file.
    Check(xp.FFieldSep.Length == 3 && xp.FFieldSep.Text[0] == '"' && xp.FFieldSep.Text[1] == ',',
          "quoted comma separator stored");
    Check(x.OpenBookKeepingFile(ref) == 1, "OpenBookKeepingFile");
    Check(x.WriteBookKeepingHeader(ref) == 1, "WriteBookKeepingHeader");
    // Most amounts have a third decimal that puts them exactly halfway between two hundredths, in
    // both signs.
    struct Line {
        const char16_t* Code;
        const char16_t* Account;
        const char16_t* Text;
        const char* Amount;
        const char* Vat;
    } lines[] = {{u"100", u"1010", u"Room revenue", "1250.00", "250.00"},
                 {u"200", u"2020", u"Caf\u00e9 \u00e5\u00e4\u00f6", "0.295", "0.295"},
                 {u"300", u"3030", u"0123456789012345678901234567890123456789", "1.065", "0"},
                 {u"400", u"4040", u"Deposit", "2.005", "-0.125"},
                 {u"500", u"5050", u"Refund", "-19.905", "0"},
                 {u"600", u"6060", u"Halfway", "1.225", "0"}};
    bool all = true;
    for (const auto& l : lines) {
        SetAcc(xp, l.Code, l.Account, l.Text, l.Amount, l.Vat);
        // The call stands before && all, so every line is still written after an earlier failure
        // and shows up in the file comparison.
        all = x.WriteBookKeepingLine(ref) == 1 && all;
    }
    Check(all, "six journal lines written");
    // No database under this test: the footer posts nothing to the file.
    (void)x.WriteBookKeepingFooter(variable);
    Check(x.CloseBookKeepingFile(0) == 1, "CloseBookKeepingFile");
    // Closing an already closed journal must also answer true.
    Check(x.CloseBookKeepingFile(0) == 1, "second CloseBookKeepingFile");
    // Each row holds date, code, account, text, amount, VAT, department and hotel. The accented
    // text is written one byte per character, and the forty-digit text is cut to thirty
    // characters. 1.065, 2.005, -0.125 and -19.905 round away from zero, while 0.295 and 1.225
    // come out as 0.29 and 1.22, and VAT 0.295 as 0.30.
    CheckFile(
        work + "\\journal\\BR051114.DAT",
        "\"05.11.14\",\"100\",\"1010\",\"Room revenue\",\"1250.00\",\"250.00\",\"12\",\"1\"\r\n"
        "\"05.11.14\",\"200\",\"2020\",\"Caf\xe9 \xe5\xe4\xf6\",\"0.29\",\"0.30\",\"12\",\"1\"\r\n"
        "\"05.11.14\",\"300\",\"3030\",\"012345678901234567890123456789\",\"1.07\",\"0.00\","
        "\"12\",\"1\"\r\n"
        "\"05.11.14\",\"400\",\"4040\",\"Deposit\",\"2.01\",\"-0.13\",\"12\",\"1\"\r\n"
        "\"05.11.14\",\"500\",\"5050\",\"Refund\",\"-19.91\",\"0.00\",\"12\",\"1\"\r\n"
        "\"05.11.14\",\"600\",\"6060\",\"Halfway\",\"1.22\",\"0.00\",\"12\",\"1\"\r\n");

    // One file per hotel.
    xp.FDominoFileSplitter = 1;
    // Splitting is on and the path is new, so the following lines land in one subfolder per hotel
    // number.
    SetText(xp.FXFilePath, FromUtf8(work + "\\split"));
    Check(x.OpenBookKeepingFile(ref) == 1, "OpenBookKeepingFile split per hotel");
    // Hotel 3 comes twice around hotel 7, so the hotel 3 file must collect both of its lines and
    // the hotel 7 file only one.
    for (int hotel : {3, 7, 3}) {
        xp.Acc.ActiveHotelNumber = hotel;
        SetAcc(xp, u"1", u"1000", u"Sales", "10", "0");
        (void)x.WriteBookKeepingLine(ref);
    }
    Check(x.CloseBookKeepingFile(0) == 1, "CloseBookKeepingFile split per hotel");
    // This is the common prefix of each split row; the hotel number and CRLF close each line.
    const std::string sales = "\"05.11.14\",\"1\",\"1000\",\"Sales\",\"10.00\",\"0.00\",\"12\",\"";
    CheckFile(work + "\\split\\3\\BR051114.DAT", sales + "3\"\r\n" + sales + "3\"\r\n");
    CheckFile(work + "\\split\\7\\BR051114.DAT", sales + "7\"\r\n");
}

// Many halfway amounts (k + 1/2 hundredths), small and beyond 2^53
// ten-thousandths, both signs: where one lands depends on the binary
// quotient, so every step of the DLL's rounding must match the x87 unit's.
void JournalAmounts(const TExports& x, THostHeap& heap, const std::string& work) {
    constexpr int Lines = 500;
    auto& xp = heap.New<TBookKeepingExport>(BookKeepingExportClass);
    const HostRef ref = HostRefOf(&xp);
    // The variable is created inline here. FSumPerDepartment and FSumPerHotel are not set, and the
    // expected rows end after the VAT column.
    Check(x.SetBookKeepingVars(heap.NewVariable(ref), 0) == 1, "SetBookKeepingVars (amounts)");
    SetText(xp.FXFilePath, FromUtf8(work + "\\amounts"));
    xp.FSysDate = EncodeDate(2014, 11, 5);
    xp.FDecSep = u'.';
    xp.Acc.DateStamp = EncodeDate(2014, 11, 5);
    Check(x.OpenBookKeepingFile(ref) == 1, "OpenBookKeepingFile (amounts)");
    std::string expected;
    bool all = true;
    for (int i = 0; i < Lines; ++i) {
        // Even i posts a positive amount and odd i a negative one.
        const long long sign = i % 2 == 0 ? 1 : -1;
        // About 2^54 ten-thousandths, a whole number of hundredths.
        const long long beyond = i % 10 == 9 ? 18014398509482000ll + i * 1000000000000ll : 0;
        // The +50 is added after the sign, so every amount sits exactly halfway between
        // hundredths. Example: i = 1 gives -(0 + 791900) + 50 = -791850, which is -79.1850,
        // between -79.18 and -79.19.
        const long long raw = sign * (beyond + i * 791900ll) + 50;
        SetText(xp.Acc.Code, u"1");
        SetText(xp.Acc.AccountNumber, u"1000");
        SetText(xp.Acc.AccountText, u"Sales");
        xp.Acc.SumAmount = raw;
        xp.Acc.SumVAT = 0;
        all = x.WriteBookKeepingLine(ref) == 1 && all;
        // The expected text is worked out on the x87 unit line by line rather than written down,
        // so each of the 500 lines must match that rounding.
        expected += "\"05.11.14\",\"1\",\"1000\",\"Sales\",\"" + AmountText(X87Hundredths(raw)) +
                    "\",\"0.00\"\r\n";
    }
    Check(all, std::to_string(Lines) + " journal lines written");
    Check(x.CloseBookKeepingFile(0) == 1, "CloseBookKeepingFile (amounts)");
    const std::string actual = ReadFile(work + "\\amounts\\BR051114.DAT");
    // Finds the first differing byte, then backs up to the start of its line so that the failure
    // detail shows sixty characters of both texts from that line on.
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    const size_t from =
        actual.rfind('\n', at) == std::string::npos ? 0 : actual.rfind('\n', at) + 1;
    Check(actual == expected, "every amount posted as the x87 unit rounds it",
          "\n  first difference in: " + Escape(actual.substr(from, 60)) +
              "\n  expected:            " + Escape(expected.substr(from, 60)));
}

void InvoiceAndBookKeepingTogether(const TExports& x, THostHeap& heap, const std::string& work) {
    auto& inv = heap.New<TInvoiceAndCustomerExport>(InvoiceExportClass);
    auto& bk = heap.New<TBookKeepingExport>(BookKeepingExportClass);
    // Both objects share the base fields: the same folder, the same date and a comma as the
    // decimal separator.
    for (TFinancialExport* f :
         {static_cast<TFinancialExport*>(&inv), static_cast<TFinancialExport*>(&bk)}) {
        SetText(f->FXFilePath, FromUtf8(work + "\\both"));
        f->FSysDate = EncodeDate(2014, 11, 5);
        f->FDecSep = u',';
    }
    bk.Acc.DateStamp = EncodeDate(2014, 11, 5);
    SetAcc(bk, u"100", u"1010", u"Room", "99.5", "0");
    inv.FLineDate = EncodeDate(2014, 11, 5);
    inv.FBillNumber = 12;
    inv.FInvoiceNumber = 4711;
    inv.FAmount = Currency::Parse("1234.5").Raw();
    SetText(inv.FFirstName, u"Anna");
    SetText(inv.FLastName, u"Berg");
    SetText(inv.FDebtorText1, u"Street 1");
    SetText(inv.FDebtorText7, u"SE");
    SetText(inv.FTailText, u"tail");
    inv.FTailNumber = 5;

    const HostRef invRef = HostRefOf(&inv), bkRef = HostRefOf(&bk);
    Check(x.SetInvoiceVars(heap.NewVariable(invRef), 0) == 1, "SetInvoiceVars");
    Check(x.SetBookKeepingVars(heap.NewVariable(bkRef), 0) == 1, "SetBookKeepingVars (both)");
    // Both families are open at the same time in one folder and must keep separate files, DB and
    // BR.
    Check(x.OpenInvoiceFile(invRef) == 1 && x.OpenBookKeepingFile(bkRef) == 1,
          "both families open");
    Check(x.WriteInvoiceHeader(invRef) == 1, "WriteInvoiceHeader");
    // The order is invoice line, journal line, then a second invoice line, to check that
    // interleaved calls do not disturb each other.
    bool all = x.WriteInvoiceLine(invRef) == 1;
    all = x.WriteBookKeepingLine(bkRef) == 1 && all;
    // Second invoice: every optional column on, commas allowed.
    inv.FUseInvoiceNumber = 1;
    inv.FOptionalNumber = 17;
    inv.FKindIsK = 1;
    inv.FAllowCommasInExport = 1;
    inv.FExportExtraText = 1;
    SetText(inv.FExtraText, u"not this");
    // The override is a heap text. The expected row shows it cut to thirty characters and used in
    // place of FExtraText.
    inv.FExtraTextOverride = heap.NewText(u"Override text that is longer than thirty");
    inv.FExportHotelNumber = 1;
    inv.FHotelNumber = 2;
    inv.FExportOffsetDate = 1;
    inv.FOffsetDays = 30;
    inv.FExportCPRNumber = 1;
    SetText(inv.FCPRNumber, u"19800101-1234");
    inv.FExportFlags = 1;
    SetText(inv.FFlagText1, u"A");
    SetText(inv.FFlagText4, u"D");
    inv.FExportCompanyForm = 1;
    SetText(inv.FCompanyForm, u"AB");
    inv.FExportTrailingText = 1;
    SetText(inv.FTrailingText, u"end");
    inv.FAmount = Currency::Parse("-0.125").Raw();
    all = x.WriteInvoiceLine(invRef) == 1 && all;
    Check(all, "invoice and journal lines interleaved");
    Check(x.WriteInvoiceFooter(invRef) == 1, "WriteInvoiceFooter");
    Check(x.CloseInvoiceFile(0) == 1 && x.CloseBookKeepingFile(0) == 1, "both families closed");

    wchar_t digits[8] = {};
    // The invoice amount's decimals follow the user locale's currency digits. Only the first
    // character is read, and anything other than a digit falls back to 2.
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICURRDIGITS, digits, 8);
    const int decimals = digits[0] >= L'0' && digits[0] <= L'9' ? digits[0] - L'0' : 2;
    std::string a1 = "1235", a2 = "0";
    // Examples: 2 digits gives "1234,50" and "-0,13"; 0 digits gives "1235" and "0"; 5 digits
    // gives "1234,50000" and "-0,12500", padded by more.
    if (decimals > 0) {
        const std::string more(decimals > 3 ? static_cast<size_t>(decimals - 3) : 0, '0');
        a1 = "1234," + std::string("500").substr(0, static_cast<size_t>(decimals)) + more;
        a2 = "-0," + std::string(decimals == 1 ? "1" : decimals == 2 ? "13" : "125") + more;
    }
    // The first row has only the basic columns. The second adds the invoice number 4711 and 17,
    // kind K, "Berg, Anna", the cut override, hotel 2, 20141205 (5 Nov plus 30 days), the CPR
    // number, four flag columns, the company form, the tail and "end".
    CheckFile(work + "\\both\\DB051114.DAT",
              "\"05.11.14\",\"12\",\"\",\"D\",\"" + a1 +
                  "\",\"Anna Berg\",\"Street 1\",\"\",\"\",\"\",\"\",\"\",\"SE\",\"tail\",\"5\"\r\n"
                  "\"05.11.14\",\"4711\",\"17\",\"K\",\"" +
                  a2 +
                  "\",\"Berg, Anna\",\"Street 1\",\"\",\"\",\"\",\"\",\"\",\"SE\","
                  "\"Override text that is longer t\",\"2\",\"20141205\",\"19800101-1234\",\"A\","
                  "\"\",\"\",\"D\",\"AB\",\"tail\",\"5\",\"end\"\r\n");
    // The journal row carries no department or hotel column and uses the comma separator, so 99.5
    // is written as "99,50".
    CheckFile(work + "\\both\\BR051114.DAT",
              "\"05.11.14\",\"100\",\"1010\",\"Room\",\"99,50\",\"0,00\"\r\n");
}

void CustomerFamilyAndDecSep(const TExports& x) {
    bool all = true;
    // None of 0, 1 and all-ones comes from the heap, yet every customer call must answer true. The
    // && chain stops calling at the first false.
    for (uint32_t arg : {0u, 1u, 0xFFFFFFFFu})
        all = all && x.OpenCustomerFile(arg) == 1 && x.WriteCustomerHeader(arg) == 1 &&
              x.WriteCustomerLine(arg) == 1 && x.WriteCustomerFooter(arg) == 1 &&
              x.CloseCustomerFile(arg) == 1;
    Check(all, "customer family answers true");
    // Comma maps to period, while period and space map to comma. The last call sets the upper
    // sixteen bits, and the check expects only the low char16_t to count.
    Check(x.GetDecSep(u',') == u'.' && x.GetDecSep(u'.') == u',' && x.GetDecSep(u' ') == u',' &&
              x.GetDecSep(0x55550000u | u',') == u'.',
          "GetDecSep");
}

void Failures(const TExports& x, THostHeap& heap, const std::string& work) {
    CreateDirectoryA((work + "\\blocked").c_str(), nullptr);
    // A plain file named "out" occupies the export folder's path, so no folder can be made there.
    std::ofstream(work + "\\blocked\\out") << "a file where the export folder should be";
    auto& xp = heap.New<TBookKeepingExport>(BookKeepingExportClass);
    SetText(xp.FXFilePath, FromUtf8(work + "\\blocked\\out"));
    xp.FSysDate = EncodeDate(2014, 11, 5);
    xp.Acc.DateStamp = EncodeDate(2014, 11, 5);
    const HostRef ref = HostRefOf(&xp);
    // Opening still answers true here; the failure shows only when a line is written.
    Check(x.OpenBookKeepingFile(ref) == 1, "open with an unusable folder still answers true");
    Check(x.WriteBookKeepingLine(ref) == 0, "line into an unusable folder answers false");
    Check(x.WriteBookKeepingLine(0) == 0, "line without object answers false");
    Check(x.CloseBookKeepingFile(0) == 1, "close after failures");
    // The DLL does not know this class name. With splitting and per-hotel sums on and hotel 9, the
    // line is expected in folder 0 rather than 9.
    auto& unknown = heap.New<TBookKeepingExport>("TMysteryExport");
    SetText(unknown.FXFilePath, FromUtf8(work + "\\unknown"));
    unknown.FSysDate = EncodeDate(2014, 11, 5);
    unknown.Acc.DateStamp = EncodeDate(2014, 11, 5);
    unknown.FDominoFileSplitter = unknown.FSumPerHotel = 1;
    unknown.Acc.ActiveHotelNumber = 9;
    Check(x.OpenBookKeepingFile(HostRefOf(&unknown)) == 1 &&
              x.WriteBookKeepingLine(HostRefOf(&unknown)) == 1 && x.CloseBookKeepingFile(0) == 1,
          "object of an unknown class");
    Check(!ReadFile(work + "\\unknown\\0\\BR051114.DAT").empty(),
          "unknown class writes to hotel 0");
}

// The fixed version through the framework's GetFileVersion, the names
// through the same version-information reader.
void VersionResource(const std::wstring& dllPath, const std::string& projectVersion) {
    // Widens each wchar_t element into a String for the framework's readers.
    const String file(dllPath.begin(), dllPath.end());
    const TVersionNumber v = TWin32CL::GetFileVersion(file);
    const std::string read = std::to_string(v.V1) + "." + std::to_string(v.V2) + "." +
                             std::to_string(v.V3) + "." + std::to_string(v.V4);
    // The four-part file version must equal the three-part project version followed by ".0".
    Check(read == projectVersion + ".0", "file version " + projectVersion + ".0", "read " + read);
    Check(ToUtf8(v.Comments) == "Economy-export plug-in of the Tesvora hotel system",
          "version comment", ToUtf8(v.Comments));
    const auto info =
        platform::ReadFileVersion(file, {u"CompanyName", u"ProductName", u"ProductVersion",
                                         u"FileVersion", u"OriginalFilename"});
    const std::vector<std::u16string> expected = {
        u"Tesvora", u"Tesvora economy export", FromUtf8(projectVersion),
        FromUtf8(projectVersion + ".0"), u"NavisionExport.dll"};
    // On a mismatch the detail shows the first four strings, or notes that no version information
    // was read.
    Check(info && info->Strings == expected, "version names and texts",
          info ? ToUtf8(info->Strings[0]) + " / " + ToUtf8(info->Strings[1]) + " / " +
                     ToUtf8(info->Strings[2]) + " / " + ToUtf8(info->Strings[3])
               : "no version information");
}

// The first line of the day's log (written by the failures above) names
// the library's version and file.
void LogStartLine(const std::string& work, const std::string& projectVersion) {
    WIN32_FIND_DATAA found;
    // Only the first file that matches is read. If none exists, first stays empty and the check
    // fails.
    HANDLE search = FindFirstFileA((work + "\\Logs\\*.WineHost.Txt").c_str(), &found);
    std::string first;
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        std::istringstream lines(ReadFile(work + "\\Logs\\" + found.cFileName));
        std::getline(lines, first);
    }
    // "- <time>\tInfo \t NavisionExport <version> loaded from <file>": the
    // log puts a tab in place of the first colon.
    const std::string start = "\tInfo \t NavisionExport " + projectVersion + " loaded from ";
    Check(first.find(start) != std::string::npos &&
              first.find("NavisionExport.dll") != std::string::npos,
          "daily log starts with the library's version", Escape(first));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    // Both arguments are optional; with no project version the version and log checks are skipped.
    const std::wstring dllPath = argc > 1 ? argv[1] : L"NavisionExport.dll";
    const std::string projectVersion = argc > 2 ? Narrow(argv[2]) : std::string();
    wchar_t cwd[MAX_PATH];
    // The current directory is the working folder: each pass's output folders and the Logs folder
    // are created below it.
    GetCurrentDirectoryW(MAX_PATH, cwd);
    const std::string work = Narrow(cwd);

    HMODULE dll = LoadLibraryW(dllPath.c_str());
    if (dll == nullptr) {
        // No check has run yet, so the summary line is printed here by hand to match the usual
        // output.
        std::printf("FAIL LoadLibrary %s (error %lu)\n0 passed, 1 failed\n",
                    Narrow(dllPath).c_str(), GetLastError());
        return 1;
    }
    bool found = true;
    TExports x{};
    x.SetBookKeepingVars = Find<FnRef2>(dll, "SetBookKeepingVars", found);
    x.SetInvoiceVars = Find<FnRef2>(dll, "SetInvoiceVars", found);
    x.OpenBookKeepingFile = Find<FnRef>(dll, "OpenBookKeepingFile", found);
    x.WriteBookKeepingHeader = Find<FnRef>(dll, "WriteBookKeepingHeader", found);
    x.WriteBookKeepingLine = Find<FnRef>(dll, "WriteBookKeepingLine", found);
    x.WriteBookKeepingFooter = Find<FnRef>(dll, "WriteBookKeepingFooter", found);
    x.CloseBookKeepingFile = Find<FnRef>(dll, "CloseBookKeepingFile", found);
    x.OpenInvoiceFile = Find<FnRef>(dll, "OpenInvoiceFile", found);
    x.WriteInvoiceHeader = Find<FnRef>(dll, "WriteInvoiceHeader", found);
    x.WriteInvoiceLine = Find<FnRef>(dll, "WriteInvoiceLine", found);
    x.WriteInvoiceFooter = Find<FnRef>(dll, "WriteInvoiceFooter", found);
    x.CloseInvoiceFile = Find<FnRef>(dll, "CloseInvoiceFile", found);
    x.OpenCustomerFile = Find<FnRef>(dll, "OpenCustomerFile", found);
    x.WriteCustomerHeader = Find<FnRef>(dll, "WriteCustomerHeader", found);
    x.WriteCustomerLine = Find<FnRef>(dll, "WriteCustomerLine", found);
    x.WriteCustomerFooter = Find<FnRef>(dll, "WriteCustomerFooter", found);
    x.CloseCustomerFile = Find<FnRef>(dll, "CloseCustomerFile", found);
    x.GetDecSep = Find<FnDecSep>(dll, "GetDecSep", found);
    Check(found, "all eighteen exports found by their plain names");
    // The export checks run only when all exports resolved; the version resource check below runs
    // either way.
    if (found) {
        THostHeap heap;
        // Each pass writes to a folder of its own; the day's log, in the
        // working folder, is shared.
        struct Pass {
            const char* Name;
            const char* Folder;
            unsigned Precision;
        };
#if defined(__i386__)
        // Each pass gets its own folder, so the two passes' files do not collide; _PC_64 is the
        // precision the C runtime starts with.
        const Pass passes[] = {{"", "x87-64", _PC_64}, {"[x87 53-bit] ", "x87-53", _PC_53}};
#else
        const Pass passes[] = {{"", "run", 0}};
#endif
        for (const Pass& pass : passes) {
            PassName = pass.Name;
            const std::string folder = work + "\\" + pass.Folder;
            CreateDirectoryA(folder.c_str(), nullptr);
#if defined(__i386__)
            // Only the precision-control bits are changed; rounding is left as it stands.
            _controlfp(pass.Precision, _MCW_PC);
#endif
            BookKeepingExport(x, heap, folder);
            JournalAmounts(x, heap, folder);
            InvoiceAndBookKeepingTogether(x, heap, folder);
            CustomerFamilyAndDecSep(x);
            Failures(x, heap, folder);
#if defined(__i386__)
            // After a whole pass of DLL calls, the precision must still be the one this pass set.
            Check((_controlfp(0, 0) & _MCW_PC) == pass.Precision,
                  "the host's precision control untouched");
#endif
        }
        // Clearing the pass name keeps the following checks free of a pass prefix.
        PassName.clear();
        if (!projectVersion.empty())
            LogStartLine(work, projectVersion);
    }
    if (!projectVersion.empty())
        VersionResource(dllPath, projectVersion);
    // FreeLibrary is timed, and the check requires it to take at least 100 ms but less than 2 s.
    const DWORD before = GetTickCount();
    FreeLibrary(dll);
    const DWORD unload = GetTickCount() - before;
    Check(unload >= 100 && unload < 2000, "unload waits for the host's messages",
          std::to_string(unload) + " ms");
    std::printf("%d passed, %d failed\n", Passed, Failed);
    return Failed == 0 ? 0 : 1;
}
