#include <gtest/gtest.h>

#include "util/StringCL.h"

namespace tesvora {
namespace {

struct FullNameCase {
    const char* Label;
    const char16_t* Format;
    const char16_t* First;
    const char16_t* Last;
    const char16_t* Middle;
    const char16_t* Expected;
};

class FormatFullNameTest : public ::testing::TestWithParam<FullNameCase> {};

TEST_P(FormatFullNameTest, Formats) {
    const FullNameCase& c = GetParam();
    EXPECT_EQ(ToUtf8(TString::FormatFullName(c.Format, c.First, c.Last, c.Middle)),
              ToUtf8(c.Expected));
}

const FullNameCase FullNameCases[] = {
    {"LastCommaFirst", u"L, F", u"Anna", u"Berg", u"Marie", u"Berg, Anna"},
    {"LastCommaFirstNoLast", u"L, F", u"Anna", u"", u"", u", Anna"},
    {"LastCommaFirstNoFirst", u"L, F", u"", u"Berg", u"", u"Berg"},
    {"LastCommaFirstBothEmpty", u"L, F", u"", u"", u"", u""},
    {"AllThree", u"F M L", u"Anna", u"Berg", u"Marie", u"Anna Marie Berg"},
    {"MiddleEmptyKeepsNextSeparator", u"F M L", u"Anna", u"Berg", u"", u"Anna Berg"},
    {"FirstEmptyDropsNoSeparatorOfNext", u"F-M L", u"", u"Berg", u"Marie", u"-Marie Berg"},
    {"LowerCaseLetters", u"l, f", u"Anna", u"Berg", u"", u"Berg, Anna"},
    {"PrefixUpperCased", u"Dear F L", u"Anna", u"Berg", u"", u"DEAR Anna Berg"},
    {"LetterInsideLiteralWord", u"Name: L", u"Anna", u"Berg", u"", u"NAE: Berg"},
    {"SuffixAfterLastLetter", u"(L)", u"Anna", u"Berg", u"", u"(Berg)"},
    {"OnlyThreeLetters", u"F L M F", u"Anna", u"Berg", u"Marie", u"Anna Berg Marie F"},
    {"NamesTrimmedOfBlanks", u"F L", u"  ", u"Berg", u"", u"Berg"},
    {"NameNotUpperCased", u"F", u"anna", u"", u"", u"anna"},
    {"NoLetterFallsBack", u"--", u"Anna", u"Berg", u"Marie", u"Anna Marie Berg"},
    {"EmptyFormatAllNames", u"", u"Anna", u"Berg", u"Marie", u"Anna Marie Berg"},
    {"EmptyFormatNoMiddle", u"", u"Anna", u"Berg", u"", u"Anna Berg"},
    {"EmptyFormatOnlyLast", u"", u"", u"Berg", u"", u"Berg"},
    {"EmptyFormatOnlyFirst", u"", u"Anna", u"", u"", u"Anna"},
    {"EmptyFormatNoFirstIgnoresMiddle", u"", u"", u"Berg", u"Marie", u"Berg"},
    {"EmptyFormatNothing", u"", u"", u"", u"", u""},
    {"ControlCharactersTrimmed", u"F L", u"\tAnna", u"Berg\r\n", u"", u"Anna Berg"},
    {"CommaAndQuoteInNames", u"L, F", u"A\"n", u"B,g", u"", u"B,g, A\"n"},
};

INSTANTIATE_TEST_SUITE_P(Names, FormatFullNameTest, ::testing::ValuesIn(FullNameCases),
                         [](const auto& info) { return std::string(info.param.Label); });

} // namespace
} // namespace tesvora
