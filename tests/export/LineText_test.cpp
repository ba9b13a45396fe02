// The byte-level pieces of the export lines against the text helpers whose
// bytes they must give, over random values.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "export/BookKeepingLine.h"
#include "export/LineText.h"
#include "platform/AnsiCodePage.h"
#include "util/Exceptions.h"
#include "util/FormatSettings.h"

namespace tesvora {
namespace {

std::string Bytes(const TLineBuffer& line) {
    return std::string(line.View());
}

TEST(LineText, DatesGiveTheBytesOfTheFormattedText) {
    std::mt19937_64 random(5112014);
    std::uniform_real_distribution<double> days(-693593.0, 2958465.999);
    for (int i = 0; i < 200000; ++i) {
        const double value = i % 3 == 0 ? std::floor(days(random)) : days(random);
        for (const auto& [format, text] :
             {std::pair{TFixedDateFormat::DayMonthYear2, u"dd.mm.yy"},
              std::pair{TFixedDateFormat::YearMonthDay8, u"yyyymmdd"}}) {
            TLineBuffer line;
            AppendDate(line, value, false, format);
            ASSERT_EQ(Bytes(line), platform::AnsiFromUtf16(ExportDateText(value, false, text)))
                << value;
        }
    }
}

TEST(LineText, InvalidDatesRaiseAndAppendNothing) {
    for (double value : {std::nan(""), double(INFINITY), -693594.0, 2958466.0, 1e300}) {
        TLineBuffer line;
        EXPECT_THROW(AppendDate(line, value, false, TFixedDateFormat::DayMonthYear2),
                     EConvertError);
        EXPECT_EQ(Bytes(line), "");
    }
}

TEST(LineText, AmountsGiveTheBytesOfAmountText) {
    std::mt19937_64 random(1250);
    for (const Char system : {u'.', u',', u'\u00b7', u'5'}) {
        TFormatSettings settings;
        settings.DecimalSeparator = system;
        TScopedFormatSettings scoped(settings);
        for (int i = 0; i < 100000; ++i) {
            int64_t raw = static_cast<int64_t>(random());
            if (i % 2 == 0)
                raw %= 100000000;
            if (i % 97 == 0)
                raw = i % 2 ? INT64_MIN : INT64_MAX;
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

TEST(LineText, LongLinesMoveToTheHeap) {
    TLineBuffer line;
    const std::string piece(700, 'x');
    for (int i = 0; i < 4; ++i)
        line += piece;
    line += '!';
    EXPECT_EQ(Bytes(line), piece + piece + piece + piece + "!");
}

} // namespace
} // namespace tesvora
