// The pieces of the export lines as ANSI bytes, appended to a line buffer
// without temporary texts: the same bytes as the text helpers of
// BookKeepingLine.h (ExportDateText, First30) converted to the ANSI code
// page.
//
// In a single-byte code page a byte of a short string is one character, so
// texts are copied as bytes; in a multi-byte code page they take the way
// through UTF-16. Dates in the fixed formats are formatted once per distinct
// value (the last one is kept per format; the host writes runs of lines of
// one date). Single-threaded, like the exports.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "export/ExportRecords.h"
#include "export/LineBuffer.h"
#include "platform/AnsiCodePage.h"
#include "util/Currency.h"
#include "util/Types.h"

namespace tesvora {

inline constexpr size_t FieldWidth = 30;

namespace detail {
// 1 or 0 once known, -1 before.
extern signed char SingleByteState;
[[nodiscard]] bool FindSingleByteCodePage();
} // namespace detail

// The system's ANSI code page has one byte per character (asked once).
[[nodiscard]] inline bool SingleByteCodePage() {
    const signed char state = detail::SingleByteState;
    return state >= 0 ? state != 0 : detail::FindSingleByteCodePage();
}

// Raises EConvertError("Invalid date value") outside the TDateTime range.
void CheckExportDate(TDateTime value);

enum class TFixedDateFormat { DayMonthYear2, YearMonthDay8 }; // "dd.mm.yy", "yyyymmdd"

// The date in the fixed format, or the system's short date format when
// regional. Raises like ExportDateText. The text of the last date is kept per
// format (for the regional one together with the settings it was made with).
void AppendDate(TLineBuffer& out, TDateTime value, bool regional, TFixedDateFormat format);

// The amount with `decimals` decimals, half away from zero (none: no
// separator either; beyond four the digits are zeros), as the system's
// settings write it, then every system decimal separator in it replaced by
// decSep; in ANSI bytes.
void AppendAmount(TLineBuffer& out, Currency amount, int decimals, Char decSep);

void AppendDecimal(TLineBuffer& out, int64_t value);

// The text in the ANSI code page; plain ASCII text goes in without a
// conversion of its own.
void AppendAnsi(TLineBuffer& out, StringView text);

// The bytes of a short string, without regard to its characters.
template <size_t N> [[nodiscard]] std::string_view AnsiBytes(const TShortString<N>& s) {
    return std::string_view(s.Text, std::min<size_t>(s.Length, N));
}

// The whole text of a short string as ANSI bytes: the bytes themselves, or
// in a multi-byte code page the text converted into `scratch`.
template <size_t N>
[[nodiscard]] std::string_view TextBytes(const TShortString<N>& s, std::string& scratch) {
    if (SingleByteCodePage())
        return AnsiBytes(s);
    scratch = platform::AnsiFromUtf16(Text(s));
    return scratch;
}

// Texts and numbers of up to this many bytes are appended with one copy of
// this fixed size.
inline constexpr size_t PieceSpan = 32;

// The first `size` bytes of a short string's text (its storage is readable
// to its end, so a short text is copied as one fixed span). This and the two
// below run for most pieces of a line, so they are always inlined.
template <size_t N>
[[gnu::always_inline]] inline void AppendTextBytes(TLineBuffer& out, const TShortString<N>& s,
                                                   size_t size) {
    if constexpr (N >= PieceSpan) {
        if (size <= PieceSpan) {
            out.AppendPrefix<PieceSpan>(s.Text, size);
            return;
        }
    }
    out.Append(s.Text, size);
}

// The text of a short string in a multi-byte code page (Text), its first
// `width` characters, converted back to ANSI bytes.
void AppendConvertedText(TLineBuffer& out, const uint8_t* field, size_t capacity, size_t width);

// The whole text of a short string.
template <size_t N>
[[gnu::always_inline]] inline void AppendWhole(TLineBuffer& out, const TShortString<N>& s) {
    if (SingleByteCodePage()) [[likely]]
        AppendTextBytes(out, s, std::min<size_t>(s.Length, N));
    else
        AppendConvertedText(out, reinterpret_cast<const uint8_t*>(&s), N, N);
}

// The first `width` characters of a short string.
template <size_t N>
[[gnu::always_inline]] inline void AppendFirst(TLineBuffer& out, const TShortString<N>& s,
                                               size_t width = FieldWidth) {
    if (SingleByteCodePage()) [[likely]]
        AppendTextBytes(out, s, std::min<size_t>({s.Length, N, width}));
    else
        AppendConvertedText(out, reinterpret_cast<const uint8_t*>(&s), N, width);
}

// The field separator of a line, appended with one fixed-size copy when it
// is short (as it nearly always is: the quoted comma). The bytes it is made
// from must outlive it.
class TSeparator {
public:
    explicit TSeparator(std::string_view bytes) : FBytes(bytes) {
        if (bytes.size() <= sizeof FShort)
            CopyBytes(FShort, bytes.data(), bytes.size());
    }
    void AppendTo(TLineBuffer& out) const {
        if (FBytes.size() <= sizeof FShort)
            out.AppendPrefix<sizeof FShort>(FShort, FBytes.size());
        else
            out.Append(FBytes);
    }

private:
    std::string_view FBytes;
    char FShort[16] = {};
};

inline TLineBuffer& operator+=(TLineBuffer& out, const TSeparator& separator) {
    separator.AppendTo(out);
    return out;
}

} // namespace tesvora
