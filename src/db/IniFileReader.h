// A read-only view of a Windows ini file (the database user file and its
// service sections).
//
// The rules are those of the Windows private-profile functions: section and
// key names are compared without regard to ASCII case and with surrounding
// blanks trimmed; the first occurrence of a section or key wins; a line whose
// first non-blank character is ";" is a comment; a value loses surrounding
// blanks and one pair of matching surrounding quotes. The file is read once,
// at construction; a file that does not exist or cannot be read reads as an
// empty file (Exists() tells the two apart). Text is ANSI in the system code
// page unless it starts with a UTF-8 or UTF-16 byte-order mark.
#pragma once

#include <vector>

#include "db/NameValueList.h"
#include "util/Types.h"

namespace tesvora {

class TIniFileReader {
public:
    // Reads the file at the framework path (backslashes allowed).
    explicit TIniFileReader(String fileName);
    // Parses text directly (tests, in-memory configuration).
    static TIniFileReader FromText(StringView text, String fileName = String());

    TIniFileReader(const TIniFileReader&) = delete;
    TIniFileReader& operator=(const TIniFileReader&) = delete;
    TIniFileReader(TIniFileReader&&) = default;
    TIniFileReader& operator=(TIniFileReader&&) = default;

    [[nodiscard]] const String& FileName() const { return FFileName; }
    [[nodiscard]] bool Exists() const { return FExists; }

    [[nodiscard]] bool SectionExists(StringView section) const;
    [[nodiscard]] bool ValueExists(StringView section, StringView key) const;
    // The value of the key, or defaultValue when the section or key is absent
    // (a key that is present with an empty value reads as empty).
    [[nodiscard]] String ReadString(StringView section, StringView key,
                                    StringView defaultValue = {}) const;
    // The keys of a section with their values, in file order.
    [[nodiscard]] TNameValueList ReadSectionValues(StringView section) const;
    [[nodiscard]] std::vector<String> SectionNames() const;

private:
    struct TSection {
        String Name;
        TNameValueList Values;
    };
    TIniFileReader() = default;
    void Parse(StringView text);
    [[nodiscard]] const TSection* FindSection(StringView section) const;

    String FFileName;
    bool FExists = false;
    std::vector<TSection> FSections;
};

} // namespace tesvora
