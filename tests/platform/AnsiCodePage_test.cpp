#include <gtest/gtest.h>

#include "platform/AnsiCodePage.h"
#include "platform/Folders.h"
#include "platform/Utf8.h"

namespace tesvora::platform {
namespace {

TEST(AnsiCodePage, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(AnsiFromUtf16(Utf16FromAnsi(all)), all);
}

TEST(AnsiCodePage, KnownLettersAndUnmappable) {
    // Windows-1252: euro sign at 0x80, e-acute at 0xE9; a CJK letter has no byte.
    EXPECT_EQ(AnsiFromUtf16(u"\u20AC\u00E9A"), "\x80\xE9"
                                               "A");
    EXPECT_EQ(AnsiFromUtf16(u"\u4E2D"), "?");
}

TEST(AnsiCodePage, NoBestFitLetters) {
    // Windows would otherwise write a look-alike letter (a fiscal file would
    // then name someone else); every unmappable character is one '?'.
    const struct {
        std::u16string text;
        std::string ansi;
    } cases[] = {
        {u"\u0141\u00F3\u017A", "?\xF3?"}, // L with stroke, z with dot: no byte in 1252
        {u"\u0100", "?"},                  // A with macron, best fit 'A'
        {u"\uFF21\uFF42", "??"},           // full-width letters, best fit 'A', 'b'
        {u"\u221E", "?"},                  // infinity, best fit '8'
    };
    if (AnsiCodePage() != 1252)
        GTEST_SKIP() << "expectations are for Windows-1252, the code page is " << AnsiCodePage();
    for (const auto& c : cases)
        EXPECT_EQ(AnsiFromUtf16(c.text), c.ansi) << ToUtf8(c.text);
}

TEST(Utf8, RoundTripAndInvalid) {
    std::u16string text = u"Sm\u00F8rrebr\u00F8d \U0001F600";
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
    EXPECT_EQ(FromUtf8("\xFF"
                       "a"),
              u"\uFFFD"
              u"a");
}

TEST(Folders, BackslashesMapToSlashes) {
#ifdef _WIN32
    EXPECT_EQ(NativePath(u"\\srv\\hotel\\Logs").string(), "\\srv\\hotel\\Logs");
#else
    EXPECT_EQ(NativePath(u"\\srv\\hotel\\Logs").string(), "/srv/hotel/Logs");
#endif
    EXPECT_EQ(FrameworkPath("/srv/hotel"), u"\\srv\\hotel") << "the framework splits on '\\'";
}

} // namespace
} // namespace tesvora::platform
