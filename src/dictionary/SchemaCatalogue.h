// Reading a live database's catalogue and writing the schema data file
// (data/schema/HotelSchema.txt) from it, so that the tables whose columns the
// data file does not yet record can be completed from the hotel database.
//
//   TCatalogue c = ReadCatalogue(connection, u"dbo", TCatalogueDialect::SqlServer);
//   TSchemaDump dump = WriteSchemaData(c, existingFileText, {});
//
// The catalogue comes from INFORMATION_SCHEMA (tables, columns, primary and
// foreign keys); the schema name travels as a statement parameter. Columns
// are written in alphabetical order without regard to case with the data
// dictionary's conventions: key columns required and hidden, identity
// columns (ftAutoInc) keys and not required, columns that link to another
// table hidden. Every foreign key gives a relation on both of its tables: on
// the referenced table one named after the referencing table (followed by
// its first linking column when that table links more than once), on the
// referencing table one named after the referenced table in capitals (with
// 1, 2, ... when it links there more than once). Lookups say which column of
// another table a user sees, which no catalogue records: they are written by
// hand.
//
// Merging: a table whose block in the existing file records attributes keeps
// its block as it stands (it has been reviewed); a table recorded with its
// name only gets the catalogue's attributes below its own table line, and
// keeps its constant lines. The existing table order stays; catalogue tables
// outside the list are appended only when asked, and every table that could
// not be written as found is named in the notes.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "dataset/FieldType.h"
#include "util/Types.h"

namespace tesvora {

class TDbClientConnection;

// How the catalogue tells an identity column: SQL Server's COLUMNPROPERTY,
// or the standard IS_IDENTITY column and sequence defaults (PostgreSQL).
enum class TCatalogueDialect { SqlServer, Standard };

struct TCatalogueColumn {
    String Name;
    String DataType;    // as the catalogue names it: "varchar", "int", ...
    int32_t Length = 0; // characters or bytes; -1 for (max); 0 when none
    int32_t Precision = 0;
    int32_t Scale = 0;
    bool Nullable = true;
    bool Identity = false;
};

struct TCatalogueTable {
    String Name;
    std::vector<TCatalogueColumn> Columns; // in the table's column order
    std::vector<String> PrimaryKey;        // in key order
};

// A foreign key: Columns of Table refer to RefColumns of RefTable, pairwise.
struct TCatalogueLink {
    String Constraint;
    String Table;
    std::vector<String> Columns;
    String RefTable;
    std::vector<String> RefColumns;
};

struct TCatalogue {
    std::vector<TCatalogueTable> Tables;
    std::vector<TCatalogueLink> ForeignKeys;
};

// Reads the base tables of `schema`. Database errors propagate
// (EDbClientError).
[[nodiscard]] TCatalogue ReadCatalogue(TDbClientConnection& connection, StringView schema,
                                       TCatalogueDialect dialect);

// The field type and size of a catalogue column; none for a type the data
// dictionary has no field type for.
[[nodiscard]] std::optional<std::pair<TFieldType, int32_t>>
CatalogueFieldType(const TCatalogueColumn& column);

struct TSchemaDumpOptions {
    // Append catalogue tables that the existing file does not list.
    bool AddNewTables = false;
    // Where the catalogue came from, for the header of a new file.
    String Source;
};

struct TSchemaDump {
    String Text;                 // the data file
    std::vector<String> Notes;   // what was skipped or kept, one line each
    int TablesFromCatalogue = 0; // tables whose attributes the catalogue gave
};

// The data file for the catalogue; `existing` is the current data file's
// text (empty: a new file listing every catalogue table).
[[nodiscard]] TSchemaDump WriteSchemaData(const TCatalogue& catalogue, StringView existing,
                                          const TSchemaDumpOptions& options);

} // namespace tesvora
