/*
 * Checks that TIniFileReader parses INI text like Windows profile reads. Section and key lookup
 * ignores case, and the first occurrence of a key or section wins. Blanks and enclosing quotes
 * around values are stripped, and CRLF, LF and bare CR line ends are all accepted. It also checks
 * that a missing file reads as empty, and that ANSI, UTF-8 and UTF-16 files holding the same text
 * read the same.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "db/IniFileReader.h"
#include "platform/Folders.h"

namespace tesvora {
namespace {

TEST(IniFileReader, WindowsProfileRules) {
    // The text mixes CRLF, LF and bare CR endings. It also has a leading comment line, a line
    // without '=', a repeat of ServerName in other case, and a second header for the same section
    // in other case.
    const TIniFileReader ini = TIniFileReader::FromText(u"; comment\r\n"
                                                        u"[ Database ]\r\n"
                                                        u"  ServerName =  srv01  \r\n"
                                                        u"DatabaseName=\"Hotel\"\r\n"
                                                        u"Empty=\r\n"
                                                        u"servername=second wins not\r\n"
                                                        u"no equals sign here\r\n"
                                                        u"[database]\r\n"
                                                        u"Extra=ignored, repeated section\n"
                                                        u"[Online]\rServerName='web'\r");
    // Lookup ignores case, blanks around the section name, key and value are trimmed, and the
    // first servername line wins over the later one.
    EXPECT_EQ(ini.ReadString(u"DATABASE", u"servername"), u"srv01");
    EXPECT_EQ(ini.ReadString(u"Database", u"DatabaseName"), u"Hotel");
    // An empty value still counts as present, so the default is not used.
    EXPECT_EQ(ini.ReadString(u"Database", u"Empty", u"dflt"), u"");
    // Lines under the repeated [database] header are dropped, not merged into the first section,
    // so Extra is not found.
    EXPECT_EQ(ini.ReadString(u"Database", u"Extra", u"dflt"), u"dflt");
    EXPECT_EQ(ini.ReadString(u"Nowhere", u"Key", u"dflt"), u"dflt");
    // The [Online] lines are split by bare CR, and single quotes are stripped like double quotes.
    EXPECT_EQ(ini.ReadString(u"Online", u"ServerName"), u"web");
    EXPECT_TRUE(ini.ValueExists(u"database", u"EMPTY"));
    // Each section name comes back once, in first-seen order and with its first spelling.
    EXPECT_EQ(ini.SectionNames(), (std::vector<String>{u"Database", u"Online"}));
    // Values appear trimmed and unquoted, while the later servername duplicate and the line
    // without '=' are absent.
    EXPECT_EQ(ini.ReadSectionValues(u"Database").Text(),
              u"ServerName=srv01\r\nDatabaseName=Hotel\r\nEmpty=\r\n");
}

TEST(IniFileReader, MissingFileReadsAsEmpty) {
    // The path does not exist, and construction must not throw.
    const TIniFileReader ini(u"/nonexistent/folder/UserId.Sys");
    EXPECT_FALSE(ini.Exists());
    EXPECT_FALSE(ini.SectionExists(u"Database"));
    EXPECT_EQ(ini.ReadString(u"Database", u"ServerName", u"x"), u"x");
}

// Writes the UTF-16 little-endian byte order mark, then each code unit low byte first; e.g. u'A'
// (0x41) becomes 0x41, 0x00.
std::string Utf16LeWithBom(StringView text) {
    std::string bytes = "\xFF\xFE";
    for (Char c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

TEST(IniFileReader, ReadsAnsiUtf8AndUtf16Files) {
    // Each case writes raw bytes to its own file in this folder, which is removed at the end.
    const auto dir = std::filesystem::temp_directory_path() / "tesvora_ini_test";
    std::filesystem::create_directories(dir);
    struct Case {
        const char* label;
        std::string bytes;
    };
    // All three hold the same text. The UTF-8 and UTF-16 files carry byte order marks, while the
    // file labelled ansi has none.
    const Case cases[] = {
        {"ansi", std::string("[Database]\r\nServerName=H\xF6tel\r\n")},
        {"utf8", std::string("\xEF\xBB\xBF[Database]\r\nServerName=H\xC3\xB6tel\r\n")},
        {"utf16", Utf16LeWithBom(u"[Database]\r\nServerName=H\u00F6tel\r\n")},
    };
    for (const Case& c : cases) {
        const auto file = dir / c.label;
        // The temporary ofstream is closed at the end of this statement, before the reader opens
        // the file.
        std::ofstream(file, std::ios::binary) << c.bytes;
        const TIniFileReader ini(platform::FrameworkPath(file));
        EXPECT_TRUE(ini.Exists()) << c.label;
        EXPECT_EQ(ini.ReadString(u"Database", u"ServerName"), u"H\u00F6tel") << c.label;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace tesvora
