#include "export/BookKeepingLine.h"

#include <algorithm>
#include <cmath>

#include "export/ExtendedRound.h"
#include "platform/AnsiCodePage.h"
#include "util/DateTime.h"
#include "util/Exceptions.h"
#include "util/FormatSettings.h"

namespace tesvora {

namespace {
constexpr double FirstValidDay = -693593.0;
constexpr double LastValidDayEnd = 2958466.0;
constexpr size_t FieldWidth = 30;
} // namespace

String ReplaceChar(StringView text, Char oldChar, Char newChar) {
    String out(text);
    for (Char& c : out)
        if (c == oldChar)
            c = newChar;
    return out;
}

String AmountText(Currency amount, int decimals, Char decSep) {
    const Char system = FormatSettings().DecimalSeparator;
    String text = amount.ToFixed(decimals > 4 ? 4 : decimals, system);
    if (decimals > 4)
        text.append(static_cast<size_t>(decimals - 4), u'0');
    return ReplaceChar(text, system, decSep);
}

String AmountText(Currency amount, Char decSep) {
    return AmountText(amount, 2, decSep);
}

String ExportDateText(TDateTime value, bool regional, StringView fixedFormat) {
    if (!std::isfinite(value) || value < FirstValidDay || value >= LastValidDayEnd)
        throw EConvertError(u"Invalid date value");
    return FormatDateTime(regional ? StringView(FormatSettings().ShortDateFormat) : fixedFormat,
                          value);
}

String First30(StringView text) {
    return String(text.substr(0, FieldWidth));
}

Currency PostedAmount(const TBookKeepingExport& XP) {
    Currency v = Currency::FromRaw(XP.Acc.SumAmount);
    if (XP.FIncVAT != 0)
        v = AddCurrency(v, Currency::FromRaw(XP.Acc.SumVAT));
    return RoundToHundredths(v);
}

namespace {

// Code pages of more than one byte per character; in all others a byte of a
// short string is one character.
bool IsMultiByteCodePage(unsigned codePage) {
    switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1361:
    case 20932:
    case 51932:
    case 51949:
    case 54936:
    case 65001:
        return true;
    default:
        return false;
    }
}

bool SingleByteCodePage() {
    static const bool single = !IsMultiByteCodePage(platform::AnsiCodePage());
    return single;
}

// The first 30 characters of a short string, as ANSI bytes.
template <size_t N> std::string_view AnsiFirst30(const TShortString<N>& s, std::string& scratch) {
    const size_t length = std::min<size_t>(s.Length, N);
    if (SingleByteCodePage())
        return std::string_view(s.Text, std::min(length, FieldWidth));
    scratch = platform::AnsiFromUtf16(First30(Text(s)));
    return scratch;
}

template <size_t N> std::string_view AnsiBytes(const TShortString<N>& s) {
    return std::string_view(s.Text, std::min<size_t>(s.Length, N));
}

void AppendTwoDigits(std::string& out, int value) {
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

// The date in "dd.mm.yy", or the system's short date format.
void AppendJournalDate(std::string& out, TDateTime value, bool regional) {
    if (!std::isfinite(value) || value < FirstValidDay || value >= LastValidDayEnd)
        throw EConvertError(u"Invalid date value");
    if (regional) {
        out += platform::AnsiFromUtf16(FormatDateTime(FormatSettings().ShortDateFormat, value));
        return;
    }
    const TDateParts d = DecodeDate(value);
    AppendTwoDigits(out, d.Day);
    out += '.';
    AppendTwoDigits(out, d.Month);
    out += '.';
    AppendTwoDigits(out, d.Year % 100);
}

// The amount text in ANSI bytes; the same text as AmountText.
void AppendAmount(std::string& out, Currency amount, Char decSep) {
    const Char system = FormatSettings().DecimalSeparator;
    if ((system >= u'0' && system <= u'9') || system == u'-' || decSep >= 0x80) {
        out += platform::AnsiFromUtf16(AmountText(amount, decSep));
        return;
    }
    const int64_t raw = amount.Raw();
    uint64_t magnitude = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    magnitude =
        magnitude / 100 + (magnitude % 100 >= 50 ? 1 : 0); // hundredths, half away from zero
    char digits[24];
    int n = 0;
    uint64_t whole = magnitude / 100;
    do {
        digits[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (raw < 0 && magnitude != 0)
        out += '-';
    while (n > 0)
        out += digits[--n];
    out += static_cast<char>(decSep);
    AppendTwoDigits(out, static_cast<int>(magnitude % 100));
}

} // namespace

void WriteJournalLine(TExportFile& W, const TBookKeepingExport& XP) {
    const TAccountInfo& acc = XP.Acc;
    const std::string_view S = AnsiBytes(XP.FFieldSep);
    std::string piece, scratch;
    piece.reserve(64);
    auto write = [&] {
        W.WriteAnsi(piece, XP);
        piece.clear();
    };
    piece += '"';
    AppendJournalDate(piece, acc.DateStamp, XP.FExportUseRegionalSettings != 0);
    piece += S;
    write();
    for (const TShortString255* field : {&acc.Code, &acc.AccountNumber, &acc.AccountText}) {
        piece += AnsiFirst30(*field, scratch);
        piece += S;
        write();
    }
    const Currency amount = PostedAmount(XP);
    W.AddDiff(amount, XP);
    AppendAmount(piece, amount, XP.FDecSep);
    piece += S;
    write();
    AppendAmount(piece, Currency::FromRaw(acc.SumVAT), XP.FDecSep);
    piece += '"';
    write();
    if (XP.FUseExportDepartmentInNavisionBookkeepingExport != 0) {
        piece += ",\"";
        piece += AnsiFirst30(acc.ExportDepartmentNumber, scratch);
        piece += '"';
        write();
    } else if (XP.FSumPerDepartment != 0) {
        piece += ",\"";
        piece += AnsiFirst30(acc.ActiveDepartment, scratch);
        piece += '"';
        write();
    }
    if (XP.FSumPerHotel != 0) {
        piece += ",\"";
        piece += std::to_string(acc.ActiveHotelNumber);
        piece += '"';
        write();
    }
    piece += "\r\n";
    write();
}

} // namespace tesvora
