// Preparing the common part of an export object (TFinancialExport) from the
// hotel setup, and the small operations on its VAT tables and export folder.
//
// The export objects are the host's records (export/ExportRecords.h); these
// functions are the host-side methods that fill them, so the same objects
// then drive the exported functions. InitValues fills the hotel's identity
// and address, the accounting system, the decimal separator, the VAT rates
// and codes, the export switches, the currency and the business date, all
// from settings read for all hotels (prepare/ExportSettings.h), and empties
// the balances and VAT sums.
//
// Failure: InitValues never raises; it logs and shows "Error : Cannot
// Initiate Financial Export. - " + the error's text and answers false, the
// fields set before the error keeping their values. The VAT operations turn
// an index outside 0..5 into a neutral answer. GetCurrencyCode passes the
// query's errors on.
// Threads: main thread only (settings cache, connection states).
#pragma once

#include <cstdint>

#include "export/ExportRecords.h"
#include "util/Currency.h"
#include "util/Types.h"

namespace tesvora {

class TXState;

// Number of entries of each VAT table; index 0 is "no VAT".
inline constexpr int VatEntryCount = 6;

// Fills XP from the hotel setup; ForDate becomes FSysDate. PeriodPath is
// for the descendants' folder choice and not used here. True on success.
bool InitValues(TFinancialExport& XP, TXState* State, bool PeriodPath, TDateTime ForDate);

// FVAT[Idx]; 0 outside 0..5.
[[nodiscard]] double GetVat(const TFinancialExport& XP, int Idx);
// The text of FVatCode[Idx]; empty outside 0..5.
[[nodiscard]] String GetVatCode(const TFinancialExport& XP, int Idx);
// The first index whose rate equals VatValue exactly; 0 when none does.
[[nodiscard]] int GetVatIdx(const TFinancialExport& XP, double VatValue);
// FVATAmount[Idx] rounded to four decimals (ties to even); 0 outside 0..5.
// Raises ERangeError for a sum beyond the Currency range.
[[nodiscard]] Currency GetVatAmount(const TFinancialExport& XP, int Idx);
// Adds Amount to FVATAmount[Idx]; false (nothing changed) outside 0..5.
bool AddVatAmount(TFinancialExport& XP, int Idx, Currency Amount);
// All six VAT sums to 0; true.
bool ResetVatAmounts(TFinancialExport& XP);

// "." for ",", otherwise ",".
[[nodiscard]] Char InvertDecSep(Char DS);

// The currency code of country number CCode from table COUNTRIES; empty
// when there is no such row or its code is null. A null State reads on the
// shared read-only state.
[[nodiscard]] String GetCurrencyCode(TXState* State, int32_t CCode);

// FXFilePath := FXPeriodPath when that is not blank; false (and nothing
// changed) otherwise.
bool SetPeriodPath(TFinancialExport& XP);
// FXFilePath := FxDayPath when that is not blank, else the current folder
// followed by "\EcoExport"; true.
bool SetDayPath(TFinancialExport& XP);

// Whether the comma filter is on: the setting hsAllowCommaInDebtorExport,
// read on every call (the settings cache keeps that cheap).
[[nodiscard]] bool CommaFilterOn();
// Every comma of the short string at `field` (capacity bytes) a blank.
void BlankCommas(uint8_t* field, size_t capacity);

// Copies source to dest; when the comma filter is on, every comma of dest
// becomes a blank.
template <size_t N> void FilterCommas(const TShortString<N>& source, TShortString<N>& dest) {
    dest = source;
    if (CommaFilterOn())
        BlankCommas(reinterpret_cast<uint8_t*>(&dest), N);
}
// The same for a text: converted to ANSI and cut to the capacity first.
template <size_t N> void FilterCommas(StringView source, TShortString<N>& dest) {
    SetText(dest, source);
    if (CommaFilterOn())
        BlankCommas(reinterpret_cast<uint8_t*>(&dest), N);
}

// Text with the blanks and control characters around it removed.
[[nodiscard]] String TrimBlanks(StringView text);

} // namespace tesvora
