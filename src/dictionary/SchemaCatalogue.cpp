/*
 * Reads the tables, columns, primary keys and foreign keys of one database schema from
 * INFORMATION_SCHEMA, and writes them in the schema file's text format merged with an existing
 * file. ReadCatalogue runs three queries with the schema name as a parameter and builds a
 * TCatalogue; CatalogueFieldType maps a column's data type to a field type and a size.
 * WriteSchemaData splits the existing text into a header and table blocks. It regenerates the
 * attribute lines of each name-only block through TTableWriter and keeps blocks that already have
 * attributes, or whose table the catalogue lacks, as they are. Then it handles catalogue tables
 * the file does not list. Skipped items and left-out tables are reported as notes in the returned
 * dump.
 */
#include "dictionary/SchemaCatalogue.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "db/driver/DbClient.h"
#include "dictionary/TableDef.h"

namespace tesvora {

namespace {

// --- reading ---------------------------------------------------------------

String IdentityExpression(TCatalogueDialect dialect) {
    // SQL Server reports identity through COLUMNPROPERTY; in the other dialect an IS_IDENTITY of
    // YES or a nextval( default counts. Either way the result is 1 or 0.
    if (dialect == TCatalogueDialect::SqlServer)
        return u"COLUMNPROPERTY(OBJECT_ID(QUOTENAME(c.TABLE_SCHEMA) + '.' + "
               u"QUOTENAME(c.TABLE_NAME)), c.COLUMN_NAME, 'IsIdentity')";
    return u"CASE WHEN c.IS_IDENTITY = 'YES' OR c.COLUMN_DEFAULT LIKE 'nextval(%' THEN 1 "
           u"ELSE 0 END";
}

// The join with TABLES keeps base tables only. Rows are ordered by table and then by column
// position, so ReadCatalogue keeps the columns in their declared order.
String ColumnsStatement(TCatalogueDialect dialect) {
    return u"/*TSchemaCatalogue.ReadColumns*/ SELECT c.TABLE_NAME, c.COLUMN_NAME, "
           u"c.DATA_TYPE, c.CHARACTER_MAXIMUM_LENGTH, c.NUMERIC_PRECISION, c.NUMERIC_SCALE, "
           u"c.IS_NULLABLE, " +
           IdentityExpression(dialect) +
           u" AS IS_IDENTITY FROM INFORMATION_SCHEMA.COLUMNS c "
           u"JOIN INFORMATION_SCHEMA.TABLES t ON t.TABLE_SCHEMA = c.TABLE_SCHEMA "
           u"AND t.TABLE_NAME = c.TABLE_NAME "
           u"WHERE c.TABLE_SCHEMA = :SchemaName AND t.TABLE_TYPE = 'BASE TABLE' "
           u"ORDER BY c.TABLE_NAME, c.ORDINAL_POSITION";
}

// Ordered by key position, so each PrimaryKey lists its columns in key order.
const Char* const PrimaryKeysStatement =
    u"/*TSchemaCatalogue.ReadPrimaryKeys*/ SELECT k.TABLE_NAME, k.COLUMN_NAME "
    u"FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS tc "
    u"JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE k ON k.CONSTRAINT_SCHEMA = tc.CONSTRAINT_SCHEMA "
    u"AND k.CONSTRAINT_NAME = tc.CONSTRAINT_NAME AND k.TABLE_NAME = tc.TABLE_NAME "
    u"WHERE tc.CONSTRAINT_TYPE = 'PRIMARY KEY' AND tc.TABLE_SCHEMA = :SchemaName "
    u"ORDER BY k.TABLE_NAME, k.ORDINAL_POSITION";

// Each referencing column is paired with the referenced column at the same ordinal position. The
// ORDER BY keeps the rows of one constraint together, which ReadCatalogue needs to group them.
const Char* const ForeignKeysStatement =
    u"/*TSchemaCatalogue.ReadForeignKeys*/ SELECT rc.CONSTRAINT_NAME, fk.TABLE_NAME, "
    u"fk.COLUMN_NAME, pk.TABLE_NAME, pk.COLUMN_NAME "
    u"FROM INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS rc "
    u"JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE fk ON fk.CONSTRAINT_SCHEMA = "
    u"rc.CONSTRAINT_SCHEMA AND fk.CONSTRAINT_NAME = rc.CONSTRAINT_NAME "
    u"JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE pk ON pk.CONSTRAINT_SCHEMA = "
    u"rc.UNIQUE_CONSTRAINT_SCHEMA AND pk.CONSTRAINT_NAME = rc.UNIQUE_CONSTRAINT_NAME "
    u"AND pk.ORDINAL_POSITION = fk.ORDINAL_POSITION "
    u"WHERE fk.TABLE_SCHEMA = :SchemaName "
    u"ORDER BY fk.TABLE_NAME, rc.CONSTRAINT_NAME, fk.ORDINAL_POSITION";

// Null or empty catalogue values, such as the length of an int column, become 0.
int32_t IntOrZero(const Variant& v) {
    return v.IsNullOrEmpty() ? 0 : v.AsInteger();
}

// Folds only A-Z, so names compare without regard to case only over ASCII letters; other
// characters stay as they are.
String Lower(StringView text) {
    String out(text);
    for (Char& c : out)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<Char>(c + (u'a' - u'A'));
    return out;
}

String Upper(StringView text) {
    String out(text);
    for (Char& c : out)
        if (c >= u'a' && c <= u'z')
            c = static_cast<Char>(c - (u'a' - u'A'));
    return out;
}

// --- writing ---------------------------------------------------------------

bool IsPlainName(StringView name) {
    // A plain name starts with a letter, _, @, # or $ and may go on with digits as well, so "Room
    // No", "2nd", "dbo.X" and "" are not plain.
    if (name.empty())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        Char c = name[i];
        bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' ||
                      c == u'@' || c == u'#' || c == u'$';
        bool digit = c >= u'0' && c <= u'9';
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

bool LessWithoutCase(const String& a, const String& b) {
    String la = Lower(a), lb = Lower(b);
    // Ties between names that differ only in case are broken by the exact text, so "ABC" sorts
    // before "abc" and the order stays fixed.
    return la != lb ? la < lb : a < b;
}

String Number(int64_t n) {
    return Ascii(std::to_string(n));
}

String Pad(const String& text, size_t width) {
    // Longer text is returned whole, never cut.
    return text.size() >= width ? text : text + String(width - text.size(), u' ');
}

struct TLine {
    String Kind; // column, relation
    String Name;
    String Rest; // after the name
};

String FormatLines(const std::vector<TLine>& lines) {
    // Names are padded to the longest name among these lines so the remainders line up; each line
    // gets four spaces of indent and the kind padded to 8.
    size_t width = 0;
    for (const TLine& l : lines)
        width = std::max(width, l.Name.size());
    String out;
    for (const TLine& l : lines)
        out += u"    " + Pad(l.Kind, 8) + u" " + Pad(l.Name, width) + u" " + l.Rest + u"\n";
    return out;
}

class TTableWriter {
public:
    // Writes column and relation lines from the catalogue and appends notes to the caller's
    // vector, held by reference, so the vector must outlive the writer. FTaken belongs to the
    // current table.
    TTableWriter(const TCatalogue& catalogue, std::vector<String>& notes)
        : FCatalogue(catalogue), FNotes(notes) {}

    // The attribute lines of one table.
    String Attributes(const TCatalogueTable& table) {
        // FTaken starts with every column name of the table, including columns skipped later, so
        // link names never clash with a column.
        FTaken.clear();
        for (const TCatalogueColumn& c : table.Columns)
            FTaken.insert(Lower(c.Name));

        // Built after FTaken is filled, because Unique both checks and extends it.
        std::vector<TLine> links = Links(table);
        std::set<String> linking; // own columns of a link: hidden
        // A column that takes part in a foreign key on either side, this table referring or being
        // referred to, is hidden.
        for (const TCatalogueLink& fk : FCatalogue.ForeignKeys) {
            if (SameName(fk.Table, table.Name))
                for (const String& c : fk.Columns)
                    linking.insert(Lower(c));
            if (SameName(fk.RefTable, table.Name))
                for (const String& c : fk.RefColumns)
                    linking.insert(Lower(c));
        }

        std::vector<const TCatalogueColumn*> columns;
        for (const TCatalogueColumn& c : table.Columns)
            columns.push_back(&c);
        // Columns are listed alphabetically without regard to case; the stable sort keeps
        // catalogue order among names that compare equal.
        std::stable_sort(columns.begin(), columns.end(),
                         [](const TCatalogueColumn* a, const TCatalogueColumn* b) {
                             return LessWithoutCase(a->Name, b->Name);
                         });

        std::vector<TLine> lines;
        for (const TCatalogueColumn* c : columns) {
            if (!IsPlainName(c->Name)) {
                Note(table.Name + u"." + c->Name + u": skipped, not a plain name");
                continue;
            }
            auto type = CatalogueFieldType(*c);
            if (!type) {
                Note(table.Name + u"." + c->Name + u": skipped, no field type for '" + c->DataType +
                     u"'");
                continue;
            }
            bool inKey = std::any_of(table.PrimaryKey.begin(), table.PrimaryKey.end(),
                                     [&](const String& k) { return SameName(k, c->Name); });
            bool identity = type->first == ftAutoInc;
            bool key = inKey || identity;
            // An identity column counts as a key but not as required, since the database fills it;
            // other key columns are required, and non-key columns are required when not nullable.
            // So an int identity primary key gets the flags " key hidden".
            bool required = key ? !identity : !c->Nullable;
            bool hidden = key || linking.count(Lower(c->Name)) > 0;
            String flags;
            flags += key ? u" key" : u"";
            flags += required ? u" required" : u"";
            flags += hidden ? u" hidden" : u"";
            String size = Number(type->second);
            String typeName(FieldTypeName(type->first));
            // The size is right-aligned in four characters after the type name padded to 11: size
            // "4" gets three spaces and "-1" two, and longer sizes are not cut.
            lines.push_back({u"column", c->Name,
                             Pad(typeName, 11) + u" " +
                                 String(4 - std::min<size_t>(4, size.size()), u' ') + size +
                                 (flags.empty() ? u"" : u" " + flags)});
        }
        // Relation lines follow all column lines, and FormatLines aligns both kinds together.
        lines.insert(lines.end(), links.begin(), links.end());
        return FormatLines(lines);
    }

private:
    void Note(String text) { FNotes.push_back(std::move(text)); }

    // A link name that no column or earlier link of the table has.
    String Unique(String name, const String& column) {
        // A taken name gets the first link column appended, and after that a number from 2 upward
        // until it is free: with ROOMS taken and column RoomId, the result is ROOMSRoomId, or
        // ROOMSRoomId2 if that is taken too. The chosen name is then recorded.
        if (FTaken.count(Lower(name)))
            name += column;
        String candidate = name;
        for (int n = 2; FTaken.count(Lower(candidate)); ++n)
            candidate = name + Number(n);
        FTaken.insert(Lower(candidate));
        return candidate;
    }

    std::vector<TLine> Links(const TCatalogueTable& table) {
        std::vector<TLine> out;
        // fromDetail counts, for each referring table, its foreign keys to this table.
        std::map<String, int> toMaster, fromDetail;
        for (const TCatalogueLink& fk : FCatalogue.ForeignKeys) {
            if (SameName(fk.Table, table.Name))
                ++toMaster[Lower(fk.RefTable)];
            if (SameName(fk.RefTable, table.Name))
                ++fromDetail[Lower(fk.Table)];
        }
        // Numbers repeated links to the same master: the first gets no suffix, the next ones 1, 2
        // and so on.
        std::map<String, int> masterNumber;
        for (const TCatalogueLink& fk : FCatalogue.ForeignKeys) {
            // Keys with no columns, or with unequal column counts on the two sides, are skipped
            // without a note.
            if (fk.Columns.empty() || fk.Columns.size() != fk.RefColumns.size())
                continue;
            if (!IsPlainName(fk.Table) || !IsPlainName(fk.RefTable) ||
                !std::all_of(fk.Columns.begin(), fk.Columns.end(), IsPlainName) ||
                !std::all_of(fk.RefColumns.begin(), fk.RefColumns.end(), IsPlainName)) {
                // The note is written only on the referring table's side, so each such key is
                // reported once.
                if (SameName(fk.Table, table.Name))
                    Note(table.Name + u": foreign key " + fk.Constraint +
                         u" skipped, not plain names");
                continue;
            }
            // This table refers to a master table.
            if (SameName(fk.Table, table.Name)) {
                int n = masterNumber[Lower(fk.RefTable)]++;
                // For example, two keys from Bookings to Guests give GUESTS and GUESTS1 before
                // Unique is applied.
                String name = Upper(fk.RefTable) + (n ? Number(n) : String());
                name = Unique(name, fk.Columns.front());
                // The rest reads "<master> where <master columns> = <own columns>", with multiple
                // columns joined by ";".
                out.push_back({u"relation", name,
                               fk.RefTable + u" where " + Join(fk.RefColumns, u";") + u" = " +
                                   Join(fk.Columns, u";")});
            }
            // A detail table refers to this one.
            if (SameName(fk.RefTable, table.Name)) {
                String name = fk.Table;
                // A detail table that refers here more than once gets its first link column
                // appended, to tell its links apart.
                if (fromDetail[Lower(fk.Table)] > 1)
                    name += fk.Columns.front();
                name = Unique(name, fk.Columns.front());
                out.push_back({u"relation", name,
                               fk.Table + u" where " + Join(fk.Columns, u";") + u" = " +
                                   Join(fk.RefColumns, u";")});
            }
        }
        // Relations are sorted by exact, case-sensitive name, unlike columns.
        std::stable_sort(out.begin(), out.end(),
                         [](const TLine& a, const TLine& b) { return a.Name < b.Name; });
        return out;
    }

    const TCatalogue& FCatalogue;
    std::vector<String>& FNotes;
    // Lower-cased names already used by columns or links of the current table.
    std::set<String> FTaken;
};

// A table block of the existing file: its table line and the lines after it.
struct TBlock {
    String Name;
    std::vector<String> Lines; // the table line first
    // Set when a column, lookup or relation line follows the table line; such a block is copied as
    // it is.
    bool HasAttributes = false;
};

String FirstWord(StringView line) {
    // Stops at blank, tab or #, so a comment right after the word is not part of it; an all-blank
    // line gives "".
    size_t b = line.find_first_not_of(u" \t");
    if (b == StringView::npos)
        return {};
    size_t e = line.find_first_of(u" \t#", b);
    return String(line.substr(b, e == StringView::npos ? StringView::npos : e - b));
}

String SecondWord(StringView line) {
    size_t b = line.find_first_not_of(u" \t");
    // Skips the first word and returns the next one, so "table Rooms # x" gives Rooms; returns ""
    // when there is no second word.
    size_t e = line.find_first_of(u" \t", b);
    if (e == StringView::npos)
        return {};
    b = line.find_first_not_of(u" \t", e);
    if (b == StringView::npos)
        return {};
    e = line.find_first_of(u" \t#", b);
    return String(line.substr(b, e == StringView::npos ? StringView::npos : e - b));
}

void SplitExisting(StringView text, std::vector<String>& header, std::vector<TBlock>& blocks) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(u'\n', pos);
        String line(text.substr(pos, end == StringView::npos ? StringView::npos : end - pos));
        pos = end == StringView::npos ? text.size() : end + 1;
        // A trailing \r is dropped, so CRLF files split the same way as LF files.
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        // Only an unindented line whose first word is table opens a block; lines before the first
        // block make up the header, and every other line belongs to the latest block.
        bool tableLine =
            !line.empty() && line[0] != u' ' && line[0] != u'\t' && FirstWord(line) == u"table";
        if (tableLine) {
            blocks.push_back({SecondWord(line), {line}, false});
            continue;
        }
        if (blocks.empty()) {
            header.push_back(line);
            continue;
        }
        String word = FirstWord(line);
        if (word == u"column" || word == u"lookup" || word == u"relation")
            blocks.back().HasAttributes = true;
        blocks.back().Lines.push_back(line);
    }
}

String DefaultHeader(const TSchemaDumpOptions& options) {
    // Used only when the existing text has neither header lines nor table blocks; the source
    // appears in parentheses when it is given.
    return u"# The hotel database as its catalogue describes it" +
           (options.Source.empty() ? String() : u" (" + options.Source + u")") +
           u".\n# The format is described at the top of data/schema/HotelSchema.txt.\n\n";
}

} // namespace

TCatalogue ReadCatalogue(TDbClientConnection& connection, StringView schema,
                         TCatalogueDialect dialect) {
    // All three queries take the same schema parameter. Tables come from the columns query alone,
    // so keys of tables not found there are dropped.
    const TDbStatementParams params{{u"SchemaName", Variant(String(schema)), TDbDataType::String}};
    TCatalogue catalogue;
    std::map<String, size_t> index; // folded table name -> position

    TDbResult columns = connection.Query(ColumnsStatement(dialect), params);
    for (const TDbRow& row : columns.Rows) {
        String table = row.at(0).AsString();
        // Tables are matched by lower-cased name; emplace keeps the first position, so all columns
        // of one table collect in one entry, in query order.
        auto [it, added] = index.emplace(Lower(table), catalogue.Tables.size());
        if (added)
            catalogue.Tables.push_back({table, {}, {}});
        TCatalogueColumn c;
        c.Name = row.at(1).AsString();
        c.DataType = row.at(2).AsString();
        c.Length = IntOrZero(row.at(3));
        c.Precision = IntOrZero(row.at(4));
        c.Scale = IntOrZero(row.at(5));
        // Only an IS_NULLABLE equal to NO (compared by SameName) makes a column not nullable;
        // anything else, empty included, counts as nullable.
        c.Nullable = !SameName(row.at(6).AsString(), u"NO");
        c.Identity = IntOrZero(row.at(7)) != 0;
        catalogue.Tables[it->second].Columns.push_back(std::move(c));
    }

    TDbResult keys = connection.Query(PrimaryKeysStatement, params);
    for (const TDbRow& row : keys.Rows) {
        auto it = index.find(Lower(row.at(0).AsString()));
        if (it != index.end())
            catalogue.Tables[it->second].PrimaryKey.push_back(row.at(1).AsString());
    }

    TDbResult links = connection.Query(ForeignKeysStatement, params);
    for (const TDbRow& row : links.Rows) {
        String constraint = row.at(0).AsString(), table = row.at(1).AsString();
        // A new link starts when the constraint or the referring table differs from the previous
        // row, and its referenced table is taken from that first row. Later rows of the same
        // constraint only add column pairs, which relies on the query's ordering.
        if (catalogue.ForeignKeys.empty() ||
            catalogue.ForeignKeys.back().Constraint != constraint ||
            !SameName(catalogue.ForeignKeys.back().Table, table))
            catalogue.ForeignKeys.push_back({constraint, table, {}, row.at(3).AsString(), {}});
        catalogue.ForeignKeys.back().Columns.push_back(row.at(2).AsString());
        catalogue.ForeignKeys.back().RefColumns.push_back(row.at(4).AsString());
    }
    return catalogue;
}

std::optional<std::pair<TFieldType, int32_t>> CatalogueFieldType(const TCatalogueColumn& column) {
    using R = std::pair<TFieldType, int32_t>;
    // Matched by lower-cased type name. The second value is a size whose meaning depends on the
    // type: the length for strings and byte types, the scale for decimals. An unknown type gives
    // nullopt, and Attributes then skips the column with a note.
    const String t = Lower(column.DataType);
    const int32_t length = column.Length;
    // Only int and smallint identity columns become ftAutoInc; a bigint identity stays ftLargeint.
    if (t == u"int" || t == u"integer" || t == u"int4")
        return R{column.Identity ? ftAutoInc : ftInteger, 4};
    if (t == u"smallint" || t == u"int2")
        return R{column.Identity ? ftAutoInc : ftSmallint, 2};
    if (t == u"tinyint")
        return R{ftByte, 1};
    if (t == u"bigint" || t == u"int8")
        return R{ftLargeint, 8};
    if (t == u"bit" || t == u"boolean" || t == u"bool")
        return R{ftBoolean, 1};
    if (t == u"char" || t == u"varchar" || t == u"nchar" || t == u"nvarchar" || t == u"character" ||
        t == u"character varying" || t == u"bpchar")
        return R{ftString, length > 0 ? length : -1};
    if (t == u"text" || t == u"ntext" || t == u"xml")
        return R{ftMemo, 16};
    // varbinary without a positive length is a blob, and with one it is ftVarBytes of that length;
    // binary without a positive length falls through to nullopt.
    if (t == u"image" || t == u"bytea" || (t == u"varbinary" && length <= 0))
        return R{ftBlob, 16};
    if (t == u"varbinary")
        return R{ftVarBytes, length};
    if (t == u"binary" && length > 0)
        return R{ftBytes, length};
    if (t == u"timestamp" || t == u"rowversion") // the server's row version, 8 bytes
        return R{ftBytes, 8};
    if (t == u"datetime" || t == u"datetime2" || t == u"timestamp without time zone" ||
        t == u"timestamp with time zone")
        return R{ftTimeStamp, 8};
    if (t == u"smalldatetime")
        return R{ftTimeStamp, 4};
    if (t == u"date")
        return R{ftDate, 4};
    if (t == u"time" || t == u"time without time zone")
        return R{ftTime, 4};
    if (t == u"float" || t == u"double precision" || t == u"float8")
        return R{ftFloat, 8};
    if (t == u"real" || t == u"float4")
        return R{ftFloat, 4};
    if (t == u"money" || t == u"smallmoney")
        return R{ftFMTBcd, 4};
    // The size is the scale, so decimal(10,2) gives 2.
    if (t == u"decimal" || t == u"numeric")
        return R{ftFMTBcd, column.Scale};
    if (t == u"uniqueidentifier" || t == u"uuid")
        return R{ftGuid, 38};
    return std::nullopt;
}

// Returns the kept header, or a default one, followed by the blocks in the existing file's order
// and then the unlisted catalogue tables, sorted.
TSchemaDump WriteSchemaData(const TCatalogue& catalogue, StringView existing,
                            const TSchemaDumpOptions& options) {
    TSchemaDump dump;
    // The writer appends to dump.Notes, the same vector this function adds its own notes to.
    TTableWriter writer(catalogue, dump.Notes);
    std::map<String, const TCatalogueTable*> byName;
    for (const TCatalogueTable& t : catalogue.Tables)
        byName.emplace(Lower(t.Name), &t);

    std::vector<String> header;
    std::vector<TBlock> blocks;
    SplitExisting(existing, header, blocks);

    String body;
    // Tables with attributes stand between blank lines; name-only tables
    // follow each other.
    auto emit = [&body](const String& block, bool separate) {
        // Before a separated block, a blank line is added unless the body already ends with one;
        // after the block comes one more newline. A body "table A\n" followed by a block with
        // attributes becomes "table A\n\n<block>\n".
        if (separate && !body.empty() && body.size() >= 2 &&
            body.substr(body.size() - 2) != u"\n\n")
            body += u"\n";
        body += block;
        if (separate)
            body += u"\n";
    };
    auto generated = [&](const TCatalogueTable& t, const String& tableLine,
                         const std::vector<String>& kept) {
        // The file's own table line is kept as it is, and the kept lines follow the attributes. A
        // block with neither attributes nor kept lines is emitted without blank lines around it.
        String attrs = writer.Attributes(t);
        String block = tableLine + u"\n" + attrs;
        for (const String& line : kept)
            block += line + u"\n";
        ++dump.TablesFromCatalogue;
        emit(block, !attrs.empty() || !kept.empty());
    };

    std::set<String> listed;
    std::vector<String> missing; // listed, but not in the catalogue
    for (const TBlock& b : blocks) {
        listed.insert(Lower(b.Name));
        auto found = byName.find(Lower(b.Name));
        // Blocks with attributes, and blocks whose table the catalogue lacks, are copied without
        // their trailing blank lines; a block left with only its table line is not separated by
        // blank lines.
        if (b.HasAttributes || found == byName.end()) {
            if (found == byName.end())
                missing.push_back(b.Name);
            String block;
            std::vector<String> lines = b.Lines;
            while (lines.size() > 1 && lines.back().empty())
                lines.pop_back();
            for (const String& line : lines)
                block += line + u"\n";
            emit(block, lines.size() > 1);
            continue;
        }
        std::vector<String> kept; // constants and comments of a name-only block
        // Blank lines of a name-only block are dropped, and its other lines, such as constants and
        // comments, follow the generated attributes.
        for (size_t i = 1; i < b.Lines.size(); ++i)
            if (!b.Lines[i].empty())
                kept.push_back(b.Lines[i]);
        generated(*found->second, b.Lines.front(), kept);
    }

    if (!missing.empty())
        dump.Notes.push_back(Number(static_cast<int64_t>(missing.size())) +
                             u" listed tables are not in the catalogue and stay as they were: " +
                             Join(missing, u", "));

    std::vector<const TCatalogueTable*> extra;
    for (const TCatalogueTable& t : catalogue.Tables)
        if (!listed.count(Lower(t.Name)))
            extra.push_back(&t);
    std::sort(extra.begin(), extra.end(), [](const TCatalogueTable* a, const TCatalogueTable* b) {
        return LessWithoutCase(a->Name, b->Name);
    });
    // Unlisted tables are added only when AddNewTables is set or the file had no blocks at all;
    // otherwise, and for names that are not plain, only a note is written.
    for (const TCatalogueTable* t : extra) {
        if (!IsPlainName(t->Name)) {
            dump.Notes.push_back(t->Name + u": skipped, not a plain name");
        } else if (options.AddNewTables || blocks.empty()) {
            generated(*t, u"table " + t->Name, {});
        } else {
            dump.Notes.push_back(t->Name + u": in the catalogue but not in the table list, "
                                           u"left out");
        }
    }

    String head;
    if (blocks.empty() && header.empty())
        head = DefaultHeader(options);
    else
        for (const String& line : header)
            head += line + u"\n";
    // Strips blank lines at the end until the body ends with a single newline.
    while (!body.empty() && body.size() >= 2 && body.substr(body.size() - 2) == u"\n\n")
        body.pop_back();
    dump.Text = head + body;
    return dump;
}

} // namespace tesvora
