// The byte-level pieces of the export lines against the text helpers whose
// bytes they must give, over random values.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "export/BookKeepingLine.h"
#include "export/LineText.h"
#include "platform/AnsiCodePage.h"
#include "util/Exceptions.h"
#include "util/FormatSettings.h"

namespace tesvora {
namespace {

// Copies the buffer's bytes into a std::string, so gtest can compare them with the expected bytes
// and print both when they differ.
std::string Bytes(const TLineBuffer& line) {
    return std::string(line.View());
}

// The amount the plain way: the text with the system's decimal separator,
// then every such separator replaced by decSep.
String AmountText(Currency amount, int decimals, Char decSep) {
    // The reference goes through the system separator because ToFixed writes that separator, and
    // only afterwards swaps it for decSep.
    const Char system = FormatSettings().DecimalSeparator;
    // ToFixed is asked for four decimals at most; for 5 or 6 the missing places are appended as
    // zeros, e.g. 6 decimals turn "1.2345" into "1.234500".
    String text = amount.ToFixed(decimals > 4 ? 4 : decimals, system);
    if (decimals > 4)
        text.append(static_cast<size_t>(decimals - 4), u'0');
    // Every character equal to the system separator is replaced. With the system separator '5'
    // used below, each digit 5 also becomes decSep, and AppendAmount must give those same bytes.
    for (Char& c : text)
        if (c == system)
            c = decSep;
    return text;
}

TEST(LineText, DatesGiveTheBytesOfTheFormattedText) {
    std::mt19937_64 random(5112014);
    std::uniform_real_distribution<double> days(-693593.0, 2958465.999);
    for (int i = 0; i < 200000; ++i) {
        // Every third value is floored to a whole day, so values with and without a time part are
        // both covered.
        const double value = i % 3 == 0 ? std::floor(days(random)) : days(random);
        for (const auto& [format, text] :
             {std::pair{TFixedDateFormat::DayMonthYear2, u"dd.mm.yy"},
              std::pair{TFixedDateFormat::YearMonthDay8, u"yyyymmdd"}}) {
            TLineBuffer line;
            // With false, the fixed format picks the layout, and the expected text comes from
            // ExportDateText with the pattern of the same layout.
            AppendDate(line, value, false, format);
            ASSERT_EQ(Bytes(line), platform::AnsiFromUtf16(ExportDateText(value, false, text)))
                << value;
        }
    }
}

TEST(LineText, InvalidDatesRaiseAndAppendNothing) {
    // NaN, infinity, values just outside the range sampled above and a huge value. Each must raise
    // EConvertError and leave the buffer empty, so a failed date adds no partial bytes to a line.
    for (double value : {std::nan(""), double(INFINITY), -693594.0, 2958466.0, 1e300}) {
        TLineBuffer line;
        EXPECT_THROW(AppendDate(line, value, false, TFixedDateFormat::DayMonthYear2),
                     EConvertError);
        EXPECT_EQ(Bytes(line), "");
    }
}

TEST(LineText, AmountsGiveTheBytesOfAmountText) {
    std::mt19937_64 random(1250);
    // Besides '.' and ',', the separators include a non-ASCII character and the digit '5', which
    // collides with the digits of the amount.
    for (const Char system : {u'.', u',', u'\u00b7', u'5'}) {
        TFormatSettings settings;
        settings.DecimalSeparator = system;
        TScopedFormatSettings scoped(settings);
        for (int i = 0; i < 100000; ++i) {
            int64_t raw = static_cast<int64_t>(random());
            // Half the values are cut below 10^8 in magnitude, so short amounts occur as often as
            // values across the whole 64-bit range.
            if (i % 2 == 0)
                raw %= 100000000;
            // Every 97th pass takes an extreme value, chosen by parity: i = 0 gives INT64_MAX and
            // i = 97 gives INT64_MIN.
            if (i % 97 == 0)
                raw = i % 2 ? INT64_MIN : INT64_MAX;
            // Decimals from 0 to 6 cover both the ToFixed-only path (0 to 4) and the zero-padding
            // path (5, 6).
            const int decimals = static_cast<int>(random() % 7);
            const Char decSep = i % 5 == 0 ? u'\u00e9' : i % 3 == 0 ? u',' : u'.';
            TLineBuffer line;
            AppendAmount(line, Currency::FromRaw(raw), decimals, decSep);
            ASSERT_EQ(Bytes(line),
                      platform::AnsiFromUtf16(AmountText(Currency::FromRaw(raw), decimals, decSep)))
                << raw << " " << decimals;
        }
    }
}

TEST(LineText, RegionalDatesFollowTheSettingsOfEachCall) {
    // The text of the last date is kept; a change of any pattern or
    // separator between two lines of the same date must show.
    TFormatSettings dotted;
    dotted.ShortDateFormat = u"dd/mm/yyyy";
    dotted.DateSeparator = u'.';
    TFormatSettings dashed = dotted;
    dashed.DateSeparator = u'-';
    // Six d's stand for the long date format.
    TFormatSettings nested = dotted;
    nested.ShortDateFormat = u"dddddd";
    nested.LongDateFormat = u"yyyy/mm/dd";
    TFormatSettings nestedLong = nested;
    nestedLong.LongDateFormat = u"d mmmm yyyy";
    const double day = 41948.0; // 5 November 2014
    // The repeated dotted entry checks that unchanged settings still give the right text. The
    // final dotted entry, after nested, checks that the text is rebuilt once more. nested resolves
    // to the long format, with '/' written as the date separator '.'.
    for (const auto& [settings, expected] :
         {std::pair{dotted, "05.11.2014"}, std::pair{dotted, "05.11.2014"},
          std::pair{dashed, "05-11-2014"}, std::pair{nested, "2014.11.05"},
          std::pair{nestedLong, "5 November 2014"}, std::pair{dotted, "05.11.2014"}}) {
        TScopedFormatSettings scoped(settings);
        TLineBuffer line;
        AppendDate(line, day, true, TFixedDateFormat::DayMonthYear2);
        EXPECT_EQ(Bytes(line), platform::AnsiFromUtf16(ExportDateText(day, true, u"")));
        EXPECT_EQ(Bytes(line), expected);
    }
    TScopedFormatSettings scoped(dotted);
    // The half day keeps the date text, the next day changes it, and the return to day must not
    // give the text of the day before.
    for (const double value : {day, day + 0.5, day + 1, day}) {
        TLineBuffer line;
        AppendDate(line, value, true, TFixedDateFormat::DayMonthYear2);
        EXPECT_EQ(Bytes(line), value < day + 1 ? "05.11.2014" : "06.11.2014") << value;
    }
}

TEST(LineText, DecimalsGiveTheirDigits) {
    std::mt19937_64 random(10231);
    // Fixed edge values: sign changes, digit-count boundaries and both int64 limits.
    std::vector<int64_t> values = {0, 1, -1, 9, 10, 99, 100, -100, 12345, INT64_MAX, INT64_MIN};
    for (int i = 0; i < 100000; ++i)
        values.push_back(static_cast<int64_t>(random()) >> (random() % 64));
    for (const int64_t value : values) {
        TLineBuffer line;
        AppendDecimal(line, value);
        ASSERT_EQ(Bytes(line), std::to_string(value));
    }
}

TEST(LineText, TextsGiveTheirAnsiBytes) {
    for (const StringView text :
         {StringView(u""), StringView(u"Room 214"), StringView(u"Malm\u00f6 \u20ac 12"),
          StringView(u"\u0141\u00f3d\u017a \u221e"), StringView(u"\x7f\x80\x01 tab\there")}) {
        TLineBuffer line;
        // The brackets show that AppendAnsi neither disturbs nor overlaps the bytes around it, and
        // that empty text adds nothing.
        line += '[';
        AppendAnsi(line, text);
        line += ']';
        EXPECT_EQ(Bytes(line), "[" + platform::AnsiFromUtf16(text) + "]");
    }
}

TEST(LineText, PiecesOfEverySizeArriveWhole) {
    std::string all;
    // 64 letters cycling through 58 consecutive characters starting at 'A'.
    for (int i = 0; i < 64; ++i)
        all += static_cast<char>('A' + i % 58);
    TLineBuffer line;
    std::string expected;
    for (size_t size = 0; size <= all.size(); ++size) {
        // Piece starts run 0 to 4 and lengths run 0 to 59. For example, size 63 appends 3
        // characters from offset 3, so appends of many sizes cross whatever boundaries the buffer
        // grows past.
        line += std::string_view(all).substr(size % 5, size % 60);
        expected += all.substr(size % 5, size % 60);
        line += '|';
        expected += '|';
    }
    EXPECT_EQ(Bytes(line), expected);
}

TEST(LineText, LongLinesMoveToTheHeap) {
    TLineBuffer line;
    // Four 700-byte pieces and '!' give 2801 bytes, and ten more pieces bring the line to 9801
    // bytes.
    const std::string piece(700, 'x');
    for (int i = 0; i < 4; ++i)
        line += piece;
    line += '!';
    for (int i = 0; i < 10; ++i) // and grow again on the heap
        line += piece;
    std::string expected;
    for (int i = 0; i < 4; ++i)
        expected += piece;
    expected += '!';
    for (int i = 0; i < 10; ++i)
        expected += piece;
    EXPECT_EQ(Bytes(line), expected);
}

} // namespace
} // namespace tesvora
