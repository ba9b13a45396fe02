// The cases that every GetNextNumber (the embedded engine's, the PostgreSQL
// script's) must answer alike: series seeded, draws with the number each
// must answer, the rows they leave, and calls that must be refused.
#pragma once

#include <cstdint>

namespace tesvora::testing {

struct TSeriesSeed {
    const char16_t* Name;
    int32_t Hotel;
    int32_t Department;
    int32_t Last;
};

struct TNextNumberCall {
    const char16_t* Series;
    int32_t Increase = 1;
    int32_t Hotel = -1;
    int32_t Department = -1;
    const char16_t* ChangeDate = u"20141105";
};

struct TNextNumberCase {
    const char* Label;
    TNextNumberCall Call;
    int32_t Expected;
};

struct TRefusedCase {
    TNextNumberCall Call;
    const char* Message;
};

// Seeded with changed "2014-11-01 08:00".
inline constexpr TSeriesSeed kDrawSeeds[] = {
    {u"BILLIDENTITY", 5, -1, 10},
    {u"BILLIDENTITY", 5, 3, 100},
    {u"BILLIDENTITY", -1, -1, 500},
    {u"Interface.CreditCard.SeqNo", -1, -1, 0},
};

// In this order on the seeds above.
inline constexpr TNextNumberCase kDrawCases[] = {
    {"all departments", {u"BILLIDENTITY", 1, 5, -1}, 11},
    {"increase 5", {u"BILLIDENTITY", 5, 5, -1}, 16},
    {"own department", {u"BILLIDENTITY", 1, 5, 3}, 101},
    {"department without a series", {u"BILLIDENTITY", 1, 5, 4}, 17},
    {"all hotels", {u"BILLIDENTITY", 1, -1, -1}, 501},
    {"case and trailing blanks", {u"billidentity  ", 1, 5, -1}, 18},
    {"dotted name", {u"Interface.CreditCard.SeqNo", 1, -1, -1}, 1},
};

// name|hotel|department|last|changed (yyyy-mm-dd hh:nn), in key order.
inline constexpr const char* kRowsAfterDraws =
    "BILLIDENTITY|-1|-1|501|2014-11-05 00:00\n"
    "BILLIDENTITY|5|-1|18|2014-11-05 00:00\n"
    "BILLIDENTITY|5|3|101|2014-11-05 00:00\n"
    "Interface.CreditCard.SeqNo|-1|-1|1|2014-11-05 00:00\n";

inline constexpr TSeriesSeed kRefusedSeeds[] = {
    {u"BILLIDENTITY", 5, -1, 10},
    {u"FOLIOIDENTITY", -1, -1, 2147483646},
};

// Each refused with the message (part of the error's text), nothing changed.
inline constexpr TRefusedCase kRefusedCases[] = {
    {{u"BILLIDENTITY", 1, 6, -1},
     "Number series 'BILLIDENTITY' for hotel customer 6 does not exist"},
    {{u"INVOICEIDENTITY", 1, 5, -1},
     "Number series 'INVOICEIDENTITY' for hotel customer 5 does not exist"},
    {{u"BILLIDENTITY", 0, 5, -1}, "Increase must be 1 or more for number series 'BILLIDENTITY'"},
    {{u"BILLIDENTITY", -3, 5, -1}, "Increase must be 1 or more for number series 'BILLIDENTITY'"},
    {{u"BILLIDENTITY", 1, 5, -1, u"2014-11-05"},
     "AChangeDate '2014-11-05' is not a date as yyyymmdd"},
    {{u"BILLIDENTITY", 1, 5, -1, u"20141305"}, "AChangeDate '20141305' is not a date as yyyymmdd"},
    {{u"FOLIOIDENTITY", 2, -1, -1},
     "Number series 'FOLIOIDENTITY' for hotel customer -1 is exhausted"},
};

} // namespace tesvora::testing
