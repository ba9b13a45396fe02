// The commands of tesvora-identity, apart from the command line: each works
// through the number-series module (modules/IdentityFX.h) on the database
// the framework was pointed at, and prints to the given stream.
//
// Failure: Exception with a message for the user (an unknown series name, a
// series that does not exist or exists already, a count below 1), or the
// database's error.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "modules/IdentityFX.h"

namespace tesvora::tools {

// The kind of a series name ("BILLIDENTITY") or member name ("idtBill"),
// case ignored; Exception naming the text otherwise.
[[nodiscard]] TIdentityType SeriesByName(const std::string& name);

// Draws `count` numbers one by one (increase 1) on a connection state of its
// own, which waits up to `lockTimeOut` milliseconds for a series that another
// workstation is drawing from, and prints and flushes each number before the
// next is drawn. Without autoCreate a series that GetNextNumber would not
// find for all departments is refused before anything is drawn; with it,
// the series is made (last number 1) as the modules do. SIGTERM, SIGINT and
// a closed output end the run after the draw under way (Exception saying
// how many were drawn). A hotel that is not in the database is refused.
void NextCommand(std::ostream& out, TIdentityType series, int32_t count, int32_t hotel,
                 bool autoCreate, uint16_t lockTimeOut);
// Whether GetNextNumber finds the series for the hotel and all departments
// (a series held only by single departments is not one); prints "yes" or
// "no".
[[nodiscard]] bool ExistsCommand(std::ostream& out, TIdentityType series, int32_t hotel);
// Creates the series for the hotel and all departments with `start` (0 to
// 2147483646) as its last number (the first number drawn is start + 1);
// Exception when one exists already or the hotel is not in the database.
void CreateCommand(std::ostream& out, TIdentityType series, int32_t hotel, int32_t start);
// Every series row: name, hotel customer, department, last number and the
// day of its last change, tab-separated under a heading.
void ListCommand(std::ostream& out);

} // namespace tesvora::tools
