/*
 * Reads an ini file once, turns its bytes into UTF-16 text according to any byte-order mark, and
 * parses that text into an ordered list of sections, each holding its keys as a TNameValueList.
 * The constructor and FromText both end in Parse. SectionExists, ValueExists, ReadString and
 * ReadSectionValues all go through FindSection, which trims the asked name and returns the first
 * section that matches without regard to ASCII case. Nothing is written back, and the sections do
 * not change after construction.
 */
#include "db/IniFileReader.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/AnsiCodePage.h"
#include "platform/Folders.h"
#include "util/TextCompare.h"

namespace tesvora {

namespace {

bool IsBlank(Char c) {
    return c == u' ' || c == u'\t';
}

StringView Trim(StringView text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only one pair is removed, and only when both ends carry the same quote: "'a'" gives a, "'a\""
// stays as it is, and a lone quote (size 1) is kept.
StringView Unquote(StringView value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

String DecodeFileText(const std::string& bytes) {
    // A UTF-16 little-endian byte-order mark: each following byte pair becomes one character, low
    // byte first. An odd trailing byte is dropped because the loop needs i + 1 inside the buffer.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        String text;
        text.reserve((bytes.size() - 2) / 2);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<Char>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return text;
    }
    // A UTF-8 byte-order mark is skipped before decoding; any other text is taken as ANSI in the
    // system code page.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return FromUtf8(std::string_view(bytes).substr(3));
    return platform::Utf16FromAnsi(bytes);
}

} // namespace

TIniFileReader::TIniFileReader(String fileName) : FFileName(std::move(fileName)) {
    // When the open fails, FExists stays false and FSections stays empty, so every query returns
    // its "absent" answer.
    std::ifstream in(platform::NativePath(FFileName), std::ios::binary);
    if (!in)
        return;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return;
    // FExists is set only once the whole file has been read without a stream error, so a read
    // error also reads as a missing file.
    FExists = true;
    Parse(DecodeFileText(bytes));
}

TIniFileReader TIniFileReader::FromText(StringView text, String fileName) {
    TIniFileReader ini;
    ini.FFileName = std::move(fileName);
    ini.FExists = true;
    ini.Parse(text);
    return ini;
}

void TIniFileReader::Parse(StringView text) {
    TSection* current = nullptr;
    for (const String& raw : SplitLines(text)) {
        const StringView line = Trim(raw);
        if (line.empty() || line.front() == u';')
            continue;
        if (line.front() == u'[') {
            const size_t close = line.find(u']');
            // Without a closing bracket the rest of the line is the name: "[ Main" gives Main, and
            // "[ Main ]" gives the same after trimming.
            const StringView name =
                Trim(line.substr(1, close == StringView::npos ? StringView::npos : close - 1));
            const TSection* existing = FindSection(name);
            // A repeated section adds nothing: its first occurrence is the one read.
            current =
                existing != nullptr ? nullptr : &FSections.emplace_back(TSection{String(name), {}});
            continue;
        }
        const size_t eq = line.find(u'=');
        if (current == nullptr || eq == StringView::npos)
            continue;
        const StringView key = Trim(line.substr(0, eq));
        // A key already present in this section is skipped, so the first value in the file stays;
        // empty keys such as "=x" are dropped.
        if (key.empty() || current->Values.HasName(key))
            continue;
        current->Values.Add(key, Unquote(Trim(line.substr(eq + 1))));
    }
}

const TIniFileReader::TSection* TIniFileReader::FindSection(StringView section) const {
    const StringView wanted = Trim(section);
    for (const TSection& s : FSections)
        if (TNameValueList::SameName(s.Name, wanted))
            return &s;
    return nullptr;
}

bool TIniFileReader::SectionExists(StringView section) const {
    return FindSection(section) != nullptr;
}

bool TIniFileReader::ValueExists(StringView section, StringView key) const {
    const TSection* s = FindSection(section);
    return s != nullptr && s->Values.HasName(Trim(key));
}

String TIniFileReader::ReadString(StringView section, StringView key,
                                  StringView defaultValue) const {
    const TSection* s = FindSection(section);
    if (s == nullptr)
        return String(defaultValue);
    const int i = s->Values.IndexOfName(Trim(key));
    return i < 0 ? String(defaultValue) : s->Values.ValueFromIndex(i);
}

TNameValueList TIniFileReader::ReadSectionValues(StringView section) const {
    const TSection* s = FindSection(section);
    // Returns a copy, so changes by the caller never reach the reader.
    return s == nullptr ? TNameValueList() : s->Values;
}

std::vector<String> TIniFileReader::SectionNames() const {
    std::vector<String> names;
    for (const TSection& s : FSections)
        names.push_back(s.Name);
    return names;
}

} // namespace tesvora
