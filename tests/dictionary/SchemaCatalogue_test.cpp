/*
 * Tests how catalogue column types map to field types, how the schema data file is written from a
 * catalogue, and how a catalogue is read from a database client. A TCatalogue holds tables with
 * columns and primary keys, plus foreign keys. The tests build it by hand, read it through a
 * recording client, or read it from a live PostgreSQL server over ODBC. WriteSchemaData takes that
 * catalogue, the existing file text and options, and returns a TSchemaDump with the new text,
 * notes on what was skipped or kept, and a count of tables filled in from the catalogue.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include "db/driver/OdbcTestEnv.h"
#include "db/driver/RecordingDbClient.h"
#include "dictionary/SchemaCatalogue.h"

namespace tesvora {
namespace {

// Builds a catalogue column from its name and type. By default it is nullable, not an identity and
// has zero length and scale. The field after the length is always left at zero here.
TCatalogueColumn Col(String name, String type, int32_t length = 0, bool nullable = true,
                     bool identity = false, int32_t scale = 0) {
    return {std::move(name), std::move(type), length, 0, scale, nullable, identity};
}

// Table-driven. The cases show that type names match regardless of case ("INT"), and that identity
// turns int and smallint into ftAutoInc while bigint stays ftLargeint. A length of -1 gives
// ftString -1 for nvarchar but ftBlob 16 for varbinary. Decimal takes its size from the scale, 2,
// and unknown types give no mapping.
TEST(CatalogueFieldType, ServerTypes) {
    struct Case {
        TCatalogueColumn column;
        // "none" stands for an empty result from CatalogueFieldType.
        const char* expected; // "ftX size", or "none"
    } cases[] = {
        {Col(u"a", u"int"), "ftInteger 4"},
        {Col(u"a", u"INT", 0, false, true), "ftAutoInc 4"},
        {Col(u"a", u"smallint", 0, false, true), "ftAutoInc 2"},
        {Col(u"a", u"smallint"), "ftSmallint 2"},
        {Col(u"a", u"tinyint"), "ftByte 1"},
        {Col(u"a", u"bigint", 0, false, true), "ftLargeint 8"},
        {Col(u"a", u"bit"), "ftBoolean 1"},
        {Col(u"a", u"varchar", 50), "ftString 50"},
        {Col(u"a", u"nvarchar", -1), "ftString -1"},
        {Col(u"a", u"char", 3), "ftString 3"},
        {Col(u"a", u"text", 2147483647), "ftMemo 16"},
        {Col(u"a", u"ntext"), "ftMemo 16"},
        {Col(u"a", u"image"), "ftBlob 16"},
        {Col(u"a", u"varbinary", -1), "ftBlob 16"},
        {Col(u"a", u"varbinary", 20), "ftVarBytes 20"},
        {Col(u"a", u"binary", 8), "ftBytes 8"},
        {Col(u"a", u"timestamp"), "ftBytes 8"},
        {Col(u"a", u"datetime"), "ftTimeStamp 8"},
        {Col(u"a", u"smalldatetime"), "ftTimeStamp 4"},
        {Col(u"a", u"float"), "ftFloat 8"},
        {Col(u"a", u"real"), "ftFloat 4"},
        {Col(u"a", u"money"), "ftFMTBcd 4"},
        {Col(u"a", u"decimal", 0, true, false, 2), "ftFMTBcd 2"},
        {Col(u"a", u"uniqueidentifier"), "ftGuid 38"},
        // The standard catalogue's names (PostgreSQL).
        {Col(u"a", u"integer", 0, false, true), "ftAutoInc 4"},
        {Col(u"a", u"character varying", 0), "ftString -1"},
        {Col(u"a", u"boolean"), "ftBoolean 1"},
        {Col(u"a", u"timestamp without time zone"), "ftTimeStamp 8"},
        {Col(u"a", u"double precision"), "ftFloat 8"},
        {Col(u"a", u"bytea"), "ftBlob 16"},
        {Col(u"a", u"geography"), "none"},
        {Col(u"a", u"sql_variant"), "none"},
    };
    // The result is an optional pair of field type and size. Rendering it as one string lets a
    // single comparison check both, with the column's type name streamed as failure context.
    for (const Case& c : cases) {
        auto type = CatalogueFieldType(c.column);
        std::string got =
            type ? ToUtf8(String(FieldTypeName(type->first))) + " " + std::to_string(type->second)
                 : "none";
        EXPECT_EQ(got, c.expected) << ToUtf8(c.column.DataType);
    }
}

// A small hotel: accounts with a VAT group (one link), ware linking to
// accounts twice, a self-referencing customer table, names that collide and
// columns the file cannot hold.
TCatalogue SmallHotel() {
    // Tables are listed out of name order, so the written file shows the sorting that
    // WriteSchemaData does itself.
    TCatalogue c;
    // AccountNumber is the key. Shape has a type with no mapping, and "Odd Name" contains a space;
    // both come back as notes instead of columns.
    c.Tables.push_back(
        {u"Accounts",
         {Col(u"VAT", u"smallint"), Col(u"AccountNumber", u"int", 0, false),
          Col(u"accountText", u"varchar", 50), Col(u"FkVatGroup", u"int"),
          Col(u"Ware", u"varchar", 10), Col(u"Shape", u"geography"), Col(u"Odd Name", u"int")},
         {u"AccountNumber"}});
    // PkVatGroup is an identity key, which later prints as ftAutoInc without "required".
    c.Tables.push_back(
        {u"VatGroup",
         {Col(u"PkVatGroup", u"int", 0, false, true), Col(u"Name", u"varchar", 50, false)},
         {u"PkVatGroup"}});
    // Two foreign keys from Ware point at the same Accounts column, so relation names on both
    // sides must be made distinct.
    c.Tables.push_back({u"Ware",
                        {Col(u"WareNumber", u"int", 0, false, true),
                         Col(u"ResultAccountNumber", u"int"), Col(u"BalanceAccountNumber", u"int")},
                        {u"WareNumber"}});
    // Composite key; FK_Customer_Link below points the table at itself over two columns.
    c.Tables.push_back({u"Customer",
                        {Col(u"CustomerNumber", u"int", 0, false),
                         Col(u"HotelNumber", u"int", 0, false), Col(u"Link", u"int")},
                        {u"CustomerNumber", u"HotelNumber"}});
    // The space in the name makes the whole table skipped, so TablesFromCatalogue counts only
    // four.
    c.Tables.push_back({u"New Table", {Col(u"A", u"int")}, {}});
    // Each entry is constraint name, table, columns, referenced table, referenced columns, with
    // the two column lists paired by position.
    c.ForeignKeys = {
        {u"FK_Accounts_Vat", u"Accounts", {u"FkVatGroup"}, u"VatGroup", {u"PkVatGroup"}},
        {u"FK_Ware_Result", u"Ware", {u"ResultAccountNumber"}, u"Accounts", {u"AccountNumber"}},
        {u"FK_Ware_Balance", u"Ware", {u"BalanceAccountNumber"}, u"Accounts", {u"AccountNumber"}},
        {u"FK_Customer_Link",
         u"Customer",
         {u"Link", u"HotelNumber"},
         u"Customer",
         {u"CustomerNumber", u"HotelNumber"}},
    };
    return c;
}

// Empty existing text plus an unset first option writes every usable catalogue table, with the
// label "hotel/dbo" in the header. The expectation shows several rules. Tables and columns are
// sorted by name regardless of case. Key and foreign key columns are "hidden", and non-nullable
// ones are "required" unless they are identities. Each foreign key gives a relation on both sides:
// upper-case target names ("ACCOUNTS", then "ACCOUNTS1" on collision) on the referencing table,
// and table-plus-column names on the referenced side. Columns are aligned per table.
TEST(WriteSchemaData, NewFileFromTheCatalogue) {
    TSchemaDump dump = WriteSchemaData(SmallHotel(), u"", {false, u"hotel/dbo"});
    EXPECT_EQ(ToUtf8(dump.Text),
              "# The hotel database as its catalogue describes it (hotel/dbo).\n"
              "# The format is described at the top of data/schema/HotelSchema.txt.\n"
              "\n"
              "table Accounts\n"
              "    column   AccountNumber            ftInteger      4  key required hidden\n"
              "    column   accountText              ftString      50\n"
              "    column   FkVatGroup               ftInteger      4  hidden\n"
              "    column   VAT                      ftSmallint     2\n"
              "    column   Ware                     ftString      10\n"
              "    relation VATGROUP                 VatGroup where PkVatGroup = FkVatGroup\n"
              "    relation WareBalanceAccountNumber Ware where BalanceAccountNumber = "
              "AccountNumber\n"
              "    relation WareResultAccountNumber  Ware where ResultAccountNumber = "
              "AccountNumber\n"
              "\n"
              "table Customer\n"
              "    column   CustomerNumber ftInteger      4  key required hidden\n"
              "    column   HotelNumber    ftInteger      4  key required hidden\n"
              "    column   Link           ftInteger      4  hidden\n"
              "    relation CUSTOMER       Customer where CustomerNumber;HotelNumber = "
              "Link;HotelNumber\n"
              "    relation CustomerLink   Customer where Link;HotelNumber = "
              "CustomerNumber;HotelNumber\n"
              "\n"
              "table VatGroup\n"
              "    column   Name       ftString      50  required\n"
              "    column   PkVatGroup ftAutoInc      4  key hidden\n"
              "    relation Accounts   Accounts where FkVatGroup = PkVatGroup\n"
              "\n"
              "table Ware\n"
              "    column   BalanceAccountNumber ftInteger      4  hidden\n"
              "    column   ResultAccountNumber  ftInteger      4  hidden\n"
              "    column   WareNumber           ftAutoInc      4  key hidden\n"
              "    relation ACCOUNTS             Accounts where AccountNumber = "
              "ResultAccountNumber\n"
              "    relation ACCOUNTS1            Accounts where AccountNumber = "
              "BalanceAccountNumber\n");
    // Notes are joined one per line so that their order and text are checked in a single
    // comparison.
    std::string notes;
    for (const String& n : dump.Notes)
        notes += ToUtf8(n) + "\n";
    EXPECT_EQ(notes, "Accounts.Odd Name: skipped, not a plain name\n"
                     "Accounts.Shape: skipped, no field type for 'geography'\n"
                     "New Table: skipped, not a plain name\n");
    EXPECT_EQ(dump.TablesFromCatalogue, 4);
}

// The existing file shows every kind of block the merge must handle. Ware is listed by name only,
// Accounts already has reviewed lines, Gone has no catalogue table, and VatGroup carries a suffix
// on its header and an extra line.
TEST(WriteSchemaData, MergesIntoTheExistingFile) {
    const String existing = u"# header\n"
                            u"#\n"
                            u"\n"
                            u"table Ware\n"
                            u"table Accounts\n"
                            u"    column   AccountNumber ftInteger 4  key required hidden\n"
                            u"    relation Ware Ware where ResultAccountNumber = AccountNumber\n"
                            u"\n"
                            u"table Gone\n"
                            u"table VatGroup class=vat\n"
                            u"    constant Extra\n";
    // Default options: only listed tables are written, in the file's order. Ware and VatGroup are
    // filled in, which gives the count of 2. Accounts keeps its reviewed lines untouched, so its
    // skipped columns produce no notes. Gone stays, and generated lines go in before VatGroup's
    // existing "constant" line.
    TSchemaDump dump = WriteSchemaData(SmallHotel(), existing, {});
    EXPECT_EQ(ToUtf8(dump.Text),
              "# header\n"
              "#\n"
              "\n"
              "table Ware\n"
              "    column   BalanceAccountNumber ftInteger      4  hidden\n"
              "    column   ResultAccountNumber  ftInteger      4  hidden\n"
              "    column   WareNumber           ftAutoInc      4  key hidden\n"
              "    relation ACCOUNTS             Accounts where AccountNumber = "
              "ResultAccountNumber\n"
              "    relation ACCOUNTS1            Accounts where AccountNumber = "
              "BalanceAccountNumber\n"
              "\n"
              "table Accounts\n"
              "    column   AccountNumber ftInteger 4  key required hidden\n"
              "    relation Ware Ware where ResultAccountNumber = AccountNumber\n"
              "\n"
              "table Gone\n"
              "\n"
              "table VatGroup class=vat\n"
              "    column   Name       ftString      50  required\n"
              "    column   PkVatGroup ftAutoInc      4  key hidden\n"
              "    relation Accounts   Accounts where FkVatGroup = PkVatGroup\n"
              "    constant Extra\n");
    std::string notes;
    for (const String& n : dump.Notes)
        notes += ToUtf8(n) + "\n";
    // Customer is in the catalogue but absent from the list, so it is reported rather than added;
    // New Table is still reported as skipped.
    EXPECT_EQ(notes, "1 listed tables are not in the catalogue and stay as they were: Gone\n"
                     "Customer: in the catalogue but not in the table list, left out\n"
                     "New Table: skipped, not a plain name\n");
    EXPECT_EQ(dump.TablesFromCatalogue, 2);

    // With the first option set, catalogue tables missing from the list are appended after the
    // existing blocks, and the listed headers keep their suffixes.
    TSchemaDump added = WriteSchemaData(SmallHotel(), existing, {true, u""});
    EXPECT_NE(ToUtf8(added.Text).find("table VatGroup class=vat\n"), std::string::npos);
    // rfind locates the last "table " header, so the comparison covers only the appended Customer
    // block.
    EXPECT_EQ(ToUtf8(added.Text).substr(ToUtf8(added.Text).rfind("table ")),
              "table Customer\n"
              "    column   CustomerNumber ftInteger      4  key required hidden\n"
              "    column   HotelNumber    ftInteger      4  key required hidden\n"
              "    column   Link           ftInteger      4  hidden\n"
              "    relation CUSTOMER       Customer where CustomerNumber;HotelNumber = "
              "Link;HotelNumber\n"
              "    relation CustomerLink   Customer where Link;HotelNumber = "
              "CustomerNumber;HotelNumber\n");
}

// An empty catalogue fills nothing in. The only change is blank lines around a table with lines,
// and one note names all three tables in file order.
TEST(WriteSchemaData, WithoutCatalogueTheFileStaysAsItIs) {
    // Every reviewed block and name-only line stays; a table with lines
    // stands between blank lines.
    const String existing = u"# h\n\ntable A\ntable B\n    column X ftInteger 4\ntable C\n";
    TSchemaDump dump = WriteSchemaData(TCatalogue{}, existing, {});
    EXPECT_EQ(dump.Text, u"# h\n\ntable A\n\ntable B\n    column X ftInteger 4\n\ntable C\n");
    ASSERT_EQ(dump.Notes.size(), 1u);
    EXPECT_EQ(dump.Notes[0],
              u"3 listed tables are not in the catalogue and stay as they were: A, B, C");

    // Binary mode keeps the file's line endings as they are, so the round trip below compares
    // exact text.
    std::ifstream in(TESVORA_HOTEL_SCHEMA_DATA, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty()) << TESVORA_HOTEL_SCHEMA_DATA;
    const String hotel = FromUtf8(text.str());
    // With no catalogue the full hotel schema must come back byte for byte. The single note starts
    // with the count of listed tables, 317.
    dump = WriteSchemaData(TCatalogue{}, hotel, {});
    EXPECT_EQ(dump.Text, hotel) << "the hotel schema comes back unchanged";
    ASSERT_EQ(dump.Notes.size(), 1u);
    EXPECT_EQ(dump.Notes[0].substr(0, 4), u"317 ");
}

// The recording client answers queries from queued results in order: columns, then keys, then
// links. It also records each call's SQL and parameters.
TEST(ReadCatalogue, SchemaTravelsAsAParameter) {
    auto recording = std::make_shared<TDbRecording>();
    TRecordingDbClient client(recording);
    client.Open(TDbParams{{u"Database", u"hotel"}});

    TDbResult columns;
    // Column rows are table, column, type, character length, precision, scale, nullability
    // ("YES"/"NO") and an identity flag. The two rows below test that Nullable follows "NO"/"YES",
    // Length follows the fourth value and Identity follows a 1.
    columns.Rows = {
        {Variant(u"Accounts"), Variant(u"AccountNumber"), Variant(u"int"), Variant::Null(),
         Variant(int32_t{10}), Variant(int32_t{0}), Variant(u"NO"), Variant(int32_t{0})},
        {Variant(u"Accounts"), Variant(u"AccountText"), Variant(u"varchar"), Variant(int32_t{50}),
         Variant::Null(), Variant::Null(), Variant(u"YES"), Variant(int32_t{0})},
        {Variant(u"VatGroup"), Variant(u"PkVatGroup"), Variant(u"int"), Variant::Null(),
         Variant(int32_t{10}), Variant(int32_t{0}), Variant(u"NO"), Variant(int32_t{1})},
    };
    TDbResult keys;
    // "VATGROUP" still lands on VatGroup, so primary key rows are matched to tables regardless of
    // case.
    keys.Rows = {{Variant(u"Accounts"), Variant(u"AccountNumber")},
                 {Variant(u"VATGROUP"), Variant(u"PkVatGroup")}};
    TDbResult links;
    // Rows with the same constraint name merge into one foreign key, with columns in row order:
    // FK_A becomes X,Y → PkVatGroup,Other and FK_B stays separate, giving two keys.
    links.Rows = {
        {Variant(u"FK_A"), Variant(u"Accounts"), Variant(u"X"), Variant(u"VatGroup"),
         Variant(u"PkVatGroup")},
        {Variant(u"FK_A"), Variant(u"Accounts"), Variant(u"Y"), Variant(u"VatGroup"),
         Variant(u"Other")},
        {Variant(u"FK_B"), Variant(u"Accounts"), Variant(u"Z"), Variant(u"VatGroup"),
         Variant(u"PkVatGroup")},
    };
    recording->QueueResult(columns);
    recording->QueueResult(keys);
    recording->QueueResult(links);

    // A schema name containing a quote and SQL text. The checks below require that it never
    // appears inside the query text and reaches the server only as the :SchemaName parameter.
    const String schema = u"dbo'; DROP TABLE Accounts --";
    TCatalogue c = ReadCatalogue(client, schema, TCatalogueDialect::SqlServer);

    std::vector<TDbRecordedCall> calls = recording->Calls();
    // The first recorded call is skipped by the loop; the three catalogue queries follow it.
    ASSERT_EQ(calls.size(), 4u);
    for (size_t i = 1; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].Sql.find(u"DROP"), String::npos);
        EXPECT_NE(calls[i].Sql.find(u":SchemaName"), String::npos);
        ASSERT_EQ(calls[i].Params.size(), 1u);
        EXPECT_EQ(calls[i].Params[0].Value, Variant(schema));
    }
    // The columns query opens with a 32-character tag comment, and the SqlServer dialect reads
    // identity through COLUMNPROPERTY.
    EXPECT_EQ(calls[1].Sql.substr(0, 32), u"/*TSchemaCatalogue.ReadColumns*/");
    EXPECT_NE(calls[1].Sql.find(u"COLUMNPROPERTY"), String::npos);

    ASSERT_EQ(c.Tables.size(), 2u);
    EXPECT_EQ(c.Tables[0].Name, u"Accounts");
    ASSERT_EQ(c.Tables[0].Columns.size(), 2u);
    EXPECT_FALSE(c.Tables[0].Columns[0].Nullable);
    EXPECT_EQ(c.Tables[0].Columns[1].Length, 50);
    EXPECT_TRUE(c.Tables[0].Columns[1].Nullable);
    EXPECT_TRUE(c.Tables[1].Columns[0].Identity);
    EXPECT_EQ(c.Tables[0].PrimaryKey, std::vector<String>{u"AccountNumber"});
    EXPECT_EQ(c.Tables[1].PrimaryKey, std::vector<String>{u"PkVatGroup"});
    ASSERT_EQ(c.ForeignKeys.size(), 2u);
    EXPECT_EQ(c.ForeignKeys[0].Columns, (std::vector<String>{u"X", u"Y"}));
    EXPECT_EQ(c.ForeignKeys[0].RefColumns, (std::vector<String>{u"PkVatGroup", u"Other"}));
    EXPECT_EQ(c.ForeignKeys[1].Constraint, u"FK_B");

    // Three empty results let a second read run through. Its first query is call 4, after the
    // first read's calls 0 to 3, and the Standard dialect reads identity from IS_IDENTITY.
    recording->QueueResult({});
    recording->QueueResult({});
    recording->QueueResult({});
    (void)ReadCatalogue(client, u"dbo", TCatalogueDialect::Standard);
    EXPECT_NE(recording->Calls()[4].Sql.find(u"IS_IDENTITY = 'YES'"), String::npos);
}

// The real thing: a catalogue read through ODBC from the PostgreSQL test
// server (scripts/odbc-setup.sh), written as a data file.
TEST(ReadCatalogue, FromPostgreSqlThroughOdbc) {
    // Empty parameters mean the test server was never set up, so the test is skipped rather than
    // failed.
    TDbParams params = testing::PostgresTestParams();
    if (params.Empty())
        GTEST_SKIP() << "PostgreSQL test server not prepared: run scripts/odbc-setup.sh";
    std::unique_ptr<TDbClientConnection> db = OpenDbClient(params);
    // The process id in the schema name keeps concurrent runs apart, and the drop before creating
    // clears anything an earlier run left behind.
    const String schema = u"schemadump_" + Ascii(std::to_string(::getpid()));
    db->Execute(u"DROP SCHEMA IF EXISTS " + schema + u" CASCADE");
    db->Execute(u"CREATE SCHEMA " + schema);
    // Guard that drops the schema on every way out of the test, including thrown exceptions. The
    // destructor swallows errors because a throw from a destructor during unwinding would
    // terminate the process.
    struct TDropSchema {
        TDbClientConnection& Db;
        String Name;
        ~TDropSchema() {
            try {
                Db.Execute(u"DROP SCHEMA IF EXISTS " + Name + u" CASCADE");
            } catch (...) {
            }
        }
    } drop{*db, schema};
    // numeric(9,2) maps by its scale to ftFMTBcd 2, and the identity key to ftAutoInc.
    db->Execute(u"CREATE TABLE " + schema +
                u".\"VatGroup\" (\"PkVatGroup\" integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                u"\"Name\" varchar(50) NOT NULL, \"Rate\" numeric(9,2))");
    db->Execute(u"CREATE TABLE " + schema +
                u".\"Accounts\" (\"AccountNumber\" integer NOT NULL PRIMARY KEY, "
                u"\"AccountText\" varchar(50), \"MarkAsDeleted\" boolean NOT NULL, "
                u"\"Created\" timestamp, \"Note\" text, \"FkVatGroup\" integer REFERENCES " +
                schema + u".\"VatGroup\" (\"PkVatGroup\"))");

    TCatalogue c = ReadCatalogue(*db, schema, TCatalogueDialect::Standard);
    // Both tables are listed by name only, so both are filled in. Every PostgreSQL type used maps
    // to a field type, hence no notes.
    TSchemaDump dump = WriteSchemaData(c, u"# h\ntable Accounts\ntable VatGroup\n", {});
    EXPECT_EQ(ToUtf8(dump.Text),
              "# h\n"
              "table Accounts\n"
              "    column   AccountNumber ftInteger      4  key required hidden\n"
              "    column   AccountText   ftString      50\n"
              "    column   Created       ftTimeStamp    8\n"
              "    column   FkVatGroup    ftInteger      4  hidden\n"
              "    column   MarkAsDeleted ftBoolean      1  required\n"
              "    column   Note          ftMemo        16\n"
              "    relation VATGROUP      VatGroup where PkVatGroup = FkVatGroup\n"
              "\n"
              "table VatGroup\n"
              "    column   Name       ftString      50  required\n"
              "    column   PkVatGroup ftAutoInc      4  key hidden\n"
              "    column   Rate       ftFMTBcd       2\n"
              "    relation Accounts   Accounts where FkVatGroup = PkVatGroup\n");
    EXPECT_TRUE(dump.Notes.empty());
}

} // namespace
} // namespace tesvora
