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

TEST(Utf8, RoundTripAndInvalid) {
    std::u16string text = u"Sm\u00F8rrebr\u00F8d \U0001F600";
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
    EXPECT_EQ(FromUtf8("\xFF"
                       "a"),
              u"\uFFFD"
              u"a");
}

TEST(Folders, BackslashesMapToSlashes) {
    EXPECT_EQ(NativePath(u"\\srv\\hotel\\Logs").string(), "/srv/hotel/Logs");
    EXPECT_EQ(FrameworkPath("/srv/hotel"), u"\\srv\\hotel");
}

} // namespace
} // namespace tesvora::platform
