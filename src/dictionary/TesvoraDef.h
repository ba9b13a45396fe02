// The process-wide definition of the hotel database.
//
// GlobalDatabaseDef() holds one definition per table of the hotel schema
// (TTesvoraDef, generated from data/schema/HotelSchema.txt), in the order of
// the table list. It is built in the library's start-up (the first use of
// any process-wide accessor starts the library) and freed at its shut-down;
// it is read-only: queries copy a table definition out of it
// (TTableDef::CopyForQuery) and change only their copy. Safe to read from
// any thread while the library is started.
//
//   const TTesvoraDef& db = GlobalDatabaseDef();
//   const TTableDef* t = db.TableByName(u"accounts");     // none if unknown
//   const String& column = db.Accounts().AccountNumber();  // "AccountNumber"
//
// The accessors of TTesvoraDef return the table classes, which are declared
// in their own generated headers ("dictionary/AccountsDef_gen.h"), or all at
// once in "dictionary/HotelSchema_gen.h".
#pragma once

#include "dictionary/TesvoraDef_gen.h"

namespace tesvora {

[[nodiscard]] const TTesvoraDef& GlobalDatabaseDef();

} // namespace tesvora
