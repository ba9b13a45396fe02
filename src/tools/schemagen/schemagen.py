#!/usr/bin/env python3
"""Turns the hotel schema data file into the dictionary's C++ definitions and
the DDL of the embedded SQLite database.

    schemagen.py SCHEMA --out DIR [--sql FILE] [--access LIST [--access-out DIR]]
                                                 write the generated files
    schemagen.py SCHEMA [--access LIST] --list-outputs
                                                 print the files it writes

The data file format is described at the top of data/schema/HotelSchema.txt.
Outputs (into DIR, which is <build>/generated/dictionary):

    <Name>Def_gen.h       one class T<Name>Def per table (name constants)
    TesvoraDef_gen.h      TTesvoraDef, the database definition of all tables
    TesvoraDef_gen.cpp    the constructors, with each table's attribute rows
    HotelSchema_gen.h     includes all of the above
    hotel_schema.sql      CREATE TABLE statements for every table with columns
    hotel_schema.postgresql.sql
                          the same tables for a PostgreSQL server (--pg-sql
                          FILE; default beside hotel_schema.sql)

With --access LIST (a file naming one table per line, '#' comments), also
(into --access-out, which is <build>/generated/query: the access classes are
queries, so they belong to the query layer above the definitions):

    <Name>Access_gen.h    T<Name>Access (typed properties over a query) and
                          TBase<Name>FX (the query on the table that owns one)
    TableAccess_gen.h     includes all of them

A file is rewritten only when its text changes, so that an edit of one table
rebuilds only what includes that table. Standard library only: the native
and the Windows cross build both run it.
"""

import argparse
import os
import re
import sys

# The shared --version helper, imported without leaving bytecode in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from tool_version import add_version_argument  # noqa: E402

FIELD_TYPES = [
    "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat",
    "ftCurrency", "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes",
    "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle",
    "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString", "ftLargeint", "ftADT",
    "ftArray", "ftReference", "ftDataSet", "ftOraBlob", "ftOraClob", "ftVariant",
    "ftInterface", "ftIDispatch", "ftGuid", "ftTimeStamp", "ftFMTBcd", "ftFixedWideChar",
    "ftWideMemo", "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint", "ftByte",
    "ftExtended", "ftConnection", "ftParams", "ftStream", "ftTimeStampOffset", "ftObject",
    "ftSingle",
]

# C++ keywords and the macros of the platform headers that a generated name
# must not be; such a name gets a trailing underscore in C++ (the texts keep
# the name as it is).
RESERVED = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t
char16_t char32_t class compl concept const consteval constexpr constinit const_cast
continue co_await co_return co_yield decltype default delete do double dynamic_cast else
enum explicit export extern false float for friend goto if inline int long mutable
namespace new noexcept not not_eq nullptr operator or or_eq private protected public
register reinterpret_cast requires return short signed sizeof static static_assert
static_cast struct switch template this thread_local throw true try typedef typeid
typename union unsigned using virtual void volatile wchar_t while xor xor_eq
NULL TRUE FALSE ERROR DELETE IN OUT OPTIONAL CONST VOID interface min max errno
stdin stdout stderr EOF assert
""".split())

NAME_RE = re.compile(r"^[A-Za-z_@#$][A-Za-z0-9_@#$]*$")


class SchemaError(Exception):
    pass


class Attribute:
    def __init__(self, kind, name, line):
        self.kind = kind  # column, lookup, relation
        self.name = name
        self.line = line
        self.type = "ftUnknown"
        self.size = 0
        self.key = False
        self.required = False
        self.visible = kind == "column"
        self.sort = 0
        self.group = 0
        self.key_names = ""
        self.fkey_names = ""
        self.ftable = ""
        self.result = ""
        self.currency = False
        self.precision = None  # set: the currency-and-precision form
        self.constant = True

    @property
    def special(self):
        return self.currency or self.precision is not None


class Table:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.class_base = name
        self.attributes = []
        self.constants = []  # extra name constants without an attribute
        self.constant_types = {}  # folded name -> field type, for typed constants

    @property
    def class_name(self):
        return "T" + self.class_base + "Def"

    @property
    def header(self):
        return self.class_base + "Def_gen.h"

    def columns(self):
        """The physical columns: one per name, the first listing counts."""
        seen = set()
        out = []
        for a in self.attributes:
            if a.kind == "column" and a.name.lower() not in seen:
                seen.add(a.name.lower())
                out.append(a)
        return out

    def constant_names(self):
        """Name constants in order, one per name without regard to case."""
        seen = set()
        out = []
        for n in [a.name for a in self.attributes if a.constant] + self.constants:
            if n.lower() not in seen:
                seen.add(n.lower())
                out.append(n)
        return out


def check_name(name, where, what):
    if not NAME_RE.match(name):
        raise SchemaError(f"{where}: {what} '{name}' is not a plain name")


def parse_int(text, where, what):
    try:
        return int(text)
    except ValueError:
        raise SchemaError(f"{where}: {what} '{text}' is not a whole number") from None


def parse_link(tokens, where):
    """'<other columns> = <own columns>' with ';' between several columns."""
    if len(tokens) < 3 or tokens[1] != "=":
        raise SchemaError(f"{where}: expected 'where <other columns> = <own columns>'")
    fkeys, keys = tokens[0].split(";"), tokens[2].split(";")
    if len(fkeys) != len(keys):
        raise SchemaError(f"{where}: {len(fkeys)} linked columns against {len(keys)} own columns")
    for n in fkeys + keys:
        check_name(n, where, "column")
    return ";".join(fkeys), ";".join(keys), tokens[3:]


def parse_flags(attr, flags, where):
    for f in flags:
        key, _, value = f.partition("=")
        if f == "key":
            attr.key = True
        elif f == "required":
            attr.required = True
        elif f == "hidden":
            attr.visible = False
        elif f == "visible":
            attr.visible = True
        elif f == "currency":
            attr.currency = True
        elif f == "noconst":
            attr.constant = False
        elif key == "precision" and value:
            attr.precision = parse_int(value, where, "precision")
        elif key == "sort" and value:
            attr.sort = parse_int(value, where, "sort number")
        elif key == "group" and value:
            attr.group = parse_int(value, where, "group number")
        else:
            raise SchemaError(f"{where}: unknown flag '{f}'")


def parse_type(text, where):
    if text not in FIELD_TYPES:
        raise SchemaError(f"{where}: unknown field type '{text}'")
    return text


def parse_schema(path):
    tables = []
    by_name = {}
    current = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            where = f"{path}:{number}"
            text = raw.split("#", 1)[0].rstrip()
            if not text.strip():
                continue
            tokens = text.split()
            word = tokens[0]
            indented = text[0] in " \t"
            if word == "table" and not indented:
                if len(tokens) < 2:
                    raise SchemaError(f"{where}: table without a name")
                current = Table(tokens[1], number)
                check_name(current.name, where, "table")
                for option in tokens[2:]:
                    key, _, value = option.partition("=")
                    if key != "class" or not value:
                        raise SchemaError(f"{where}: unknown table option '{option}'")
                    check_name(value, where, "class name")
                    current.class_base = value
                folded = current.name.lower()
                if folded in by_name:
                    raise SchemaError(f"{where}: table '{current.name}' listed twice "
                                      f"(first on line {by_name[folded].line})")
                by_name[folded] = current
                tables.append(current)
                continue
            if not indented or current is None:
                raise SchemaError(f"{where}: expected 'table <name>' or an indented line")
            if word == "constant":
                if len(tokens) not in (2, 3):
                    raise SchemaError(f"{where}: expected 'constant <name> [<FieldType>]'")
                check_name(tokens[1], where, "constant")
                current.constants.append(tokens[1])
                if len(tokens) == 3:
                    current.constant_types[tokens[1].lower()] = parse_type(tokens[2], where)
                continue
            if word not in ("column", "lookup", "relation") or len(tokens) < 2:
                raise SchemaError(f"{where}: unknown line '{text.strip()}'")
            attr = Attribute(word, tokens[1], number)
            check_name(attr.name, where, "attribute")
            rest = tokens[2:]
            if word in ("column", "lookup"):
                if len(rest) < 2:
                    raise SchemaError(f"{where}: expected a field type and a size")
                attr.type = parse_type(rest[0], where)
                attr.size = parse_int(rest[1], where, "size")
                rest = rest[2:]
            if word == "lookup":
                if len(rest) < 2 or "." not in rest[0] or rest[1] != "where":
                    raise SchemaError(f"{where}: expected '<Table>.<Column> where ...'")
                attr.ftable, _, attr.result = rest[0].partition(".")
                check_name(attr.ftable, where, "table")
                check_name(attr.result, where, "column")
                attr.fkey_names, attr.key_names, rest = parse_link(rest[2:], where)
            elif word == "relation":
                if len(rest) < 2 or rest[1] != "where":
                    raise SchemaError(f"{where}: expected '<Table> where ...'")
                attr.ftable = rest[0]
                check_name(attr.ftable, where, "table")
                attr.fkey_names, attr.key_names, rest = parse_link(rest[2:], where)
            parse_flags(attr, rest, where)
            if word == "column" and attr.type == "ftUnknown":
                raise SchemaError(f"{where}: a column needs a field type")
            current.attributes.append(attr)
    if not tables:
        raise SchemaError(f"{path}: no tables")
    classes = {}
    for t in tables:
        folded = t.class_base.lower()
        if folded in classes:
            raise SchemaError(f"{path}:{t.line}: class name of '{t.name}' repeats "
                              f"that of '{classes[folded].name}'")
        classes[folded] = t
    return tables


# --- C++ ---------------------------------------------------------------------

def identifier(name):
    ident = re.sub(r"[^A-Za-z0-9_]", "_", name)
    if ident in RESERVED:
        ident += "_"
    return ident


def unique_identifiers(names, where):
    out = []
    seen = {}
    for n in names:
        ident = identifier(n)
        if ident in seen:
            raise SchemaError(f"{where}: '{n}' and '{seen[ident]}' both become '{ident}' in C++")
        seen[ident] = n
        out.append((n, ident))
    return out


def u16(text):
    if not text:
        return "{}"
    out = []
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif 32 <= ord(ch) < 127:
            out.append(ch)
        else:
            out.append("\\u%04x" % ord(ch))
    return 'u"' + "".join(out) + '"'


def cpp_bool(v):
    return "true" if v else "false"


BANNER = "// Generated by src/tools/schemagen from data/schema/HotelSchema.txt. Do not edit.\n"


def table_header(t):
    constants = unique_identifiers(t.constant_names(), f"table {t.name}")
    lines = [BANNER, "#pragma once\n\n#include \"dictionary/TableDef.h\"\n\n",
             "namespace tesvora {\n\n",
             f"// Table {t.name}: its attributes and the names of its columns.\n",
             f"class {t.class_name} : public ::tesvora::TTableDef {{\npublic:\n",
             f"    {t.class_name}();\n"]
    for name, ident in constants:
        lines.append(f"    [[nodiscard]] const ::tesvora::String& {ident}() const "
                     f"{{ return F{ident}; }}\n")
    if constants:
        lines.append("\nprivate:\n")
    for name, ident in constants:
        lines.append(f"    const ::tesvora::String F{ident}{{{u16(name)}}};\n")
    lines.append("};\n\n} // namespace tesvora\n")
    return "".join(lines)


def database_header(tables):
    idents = unique_identifiers([t.class_base for t in tables], "table list")
    lines = [BANNER, "#pragma once\n\n#include \"dictionary/TableDef.h\"\n\n",
             "namespace tesvora {\n\n"]
    for t in tables:
        lines.append(f"class {t.class_name};\n")
    lines.append(
        "\n// The hotel database: one definition per table, in the order of the\n"
        "// table list. Include the table's own header (or HotelSchema_gen.h) to use\n"
        "// what an accessor returns.\n"
        "class TTesvoraDef : public ::tesvora::TDatabaseDef {\npublic:\n"
        "    TTesvoraDef();\n"
        f"    static constexpr int TableCount = {len(tables)};\n\n")
    for t, (_, ident) in zip(tables, idents):
        lines.append(f"    [[nodiscard]] {t.class_name}& {ident}() {{ return *F{ident}; }}\n")
        lines.append(f"    [[nodiscard]] const {t.class_name}& {ident}() const "
                     f"{{ return *F{ident}; }}\n")
    lines.append("\nprivate:\n")
    for t, (_, ident) in zip(tables, idents):
        lines.append(f"    {t.class_name}* F{ident} = nullptr;\n")
    lines.append("};\n\n} // namespace tesvora\n")
    return "".join(lines)


def row(a):
    precision = a.precision if a.precision is not None else (-1 if a.special else 0)
    return ("    {" + ", ".join([
        u16(a.name), a.type, str(a.size), cpp_bool(a.required), cpp_bool(a.visible),
        cpp_bool(a.key), str(a.sort), str(a.group), u16(a.key_names), u16(a.fkey_names),
        u16(a.ftable), u16(a.result), cpp_bool(a.special), cpp_bool(a.currency),
        str(precision)]) + "},\n")


def database_source(tables):
    idents = unique_identifiers([t.class_base for t in tables], "table list")
    lines = [BANNER, "#include \"dictionary/HotelSchema_gen.h\"\n\n#include <memory>\n\n",
             "namespace tesvora {\n\nnamespace {\n"]
    for t, (_, ident) in zip(tables, idents):
        if t.attributes:
            lines.append(f"constexpr TAttributeRow Rows_{ident}[] = {{\n")
            lines.extend(row(a) for a in t.attributes)
            lines.append("};\n")
    lines.append("} // namespace\n\n")
    for t, (_, ident) in zip(tables, idents):
        lines.append(f"{t.class_name}::{t.class_name}() : TTableDef({u16(t.name)}) {{")
        lines.append(f"\n    AddRows(Rows_{ident});\n}}\n" if t.attributes else "}\n")
    lines.append("\nTTesvoraDef::TTesvoraDef() {\n")
    for t, (_, ident) in zip(tables, idents):
        lines.append(f"    F{ident} = &Add(std::make_unique<{t.class_name}>());\n")
    lines.append("}\n\n} // namespace tesvora\n")
    return "".join(lines)


def all_header(tables):
    lines = [BANNER, "#pragma once\n\n#include \"dictionary/TesvoraDef_gen.h\"\n"]
    lines.extend(f"#include \"dictionary/{t.header}\"\n" for t in tables)
    return "".join(lines)


# --- access classes ----------------------------------------------------------

# Property type by column type: the C++ type, the query's getter and setter,
# and the setter's parameter type.
PROPERTY_KINDS = [
    (("ftString", "ftMemo", "ftFixedChar", "ftWideString", "ftFixedWideChar", "ftFmtMemo",
      "ftWideMemo", "ftGuid"),
     "::tesvora::String", "AsString", "SetAsString", "::tesvora::StringView"),
    (("ftInteger", "ftSmallint", "ftByte", "ftAutoInc", "ftWord", "ftShortint"),
     "int32_t", "AsInteger", "SetAsInteger", "int32_t"),
    (("ftBoolean",), "bool", "AsBoolean", "SetAsBoolean", "bool"),
    (("ftTimeStamp", "ftDateTime", "ftDate", "ftTime"),
     "::tesvora::TDateTime", "AsDateTime", "SetAsDateTime", "::tesvora::TDateTime"),
    (("ftFMTBcd", "ftCurrency", "ftBCD"),
     "::tesvora::Currency", "AsCurrency", "SetAsCurrency", "::tesvora::Currency"),
    (("ftFloat", "ftSingle", "ftExtended"), "double", "AsFloat", "SetAsFloat", "double"),
    (("ftBlob", "ftGraphic", "ftTypedBinary", "ftBytes", "ftVarBytes"),
     "::tesvora::TBytes", "AsBlob", "SetAsBlob", "::tesvora::TBytes"),
]


def property_kind(field_type, where):
    for types, *kind in PROPERTY_KINDS:
        if field_type in types:
            return kind
    raise SchemaError(f"{where}: no property type for {field_type}")


def parse_access_list(path, tables):
    """The tables named in the access list, in its order."""
    by_name = {t.name.lower(): t for t in tables}
    out = []
    seen = {}
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            where = f"{path}:{number}"
            text = raw.split("#", 1)[0].strip()
            if not text:
                continue
            if len(text.split()) != 1:
                raise SchemaError(f"{where}: expected one table name")
            table = by_name.get(text.lower())
            if table is None:
                raise SchemaError(f"{where}: table '{text}' is not in the schema")
            if table.name.lower() in seen:
                raise SchemaError(f"{where}: table '{text}' listed twice "
                                  f"(first on line {seen[table.name.lower()]})")
            seen[table.name.lower()] = number
            out.append(table)
    return out


def access_header_name(t):
    return t.class_base + "Access_gen.h"


def table_properties(t):
    """(name, constant identifier, field type) of every property: the name
    constants whose attribute is a column, and the typed constants without an
    attribute. Lookups, relations and columns without a constant get none."""
    first = {}
    for a in t.attributes:
        first.setdefault(a.name.lower(), a)
    out = []
    for name, ident in unique_identifiers(t.constant_names(), f"table {t.name}"):
        a = first.get(name.lower())
        if a is not None:
            if a.kind != "column":
                continue
            field_type, line = a.type, a.line
        elif name.lower() in t.constant_types:
            field_type, line = t.constant_types[name.lower()], t.line
        else:
            continue
        out.append((name, ident, field_type, line))
    return out


def access_header(t, path):
    ident = identifier(t.class_base)
    access = f"T{t.class_base}Access"
    base = f"TBase{t.class_base}FX"
    lines = [BANNER, "#pragma once\n\n#include <cstdint>\n#include <memory>\n\n",
             "#include \"query/ExtQuery.h\"\n#include \"query/TableAccess.h\"\n",
             "#include \"dictionary/TesvoraDef.h\"\n",
             f"#include \"dictionary/{t.header}\"\n",
             "#include \"util/Currency.h\"\n#include \"util/Types.h\"\n\n",
             "namespace tesvora {\n\n",
             f"// The columns of table {t.name} as typed properties of a query: the current\n",
             "// row while it is open, the filter values of its table definition while it\n",
             "// is closed (query/TableAccess.h).\n",
             f"class {access} : public ::tesvora::TTableAccess {{\npublic:\n",
             "    using ::tesvora::TTableAccess::TTableAccess;\n"]
    for name, const_ident, field_type, line in table_properties(t):
        ctype, getter, setter, ptype = property_kind(field_type, f"{path}:{line}")
        prop = re.sub(r"[^A-Za-z0-9_]", "_", name)
        column = f"::tesvora::GlobalDatabaseDef().{ident}().{const_ident}()"
        value = "std::move(AValue)" if ctype == "::tesvora::TBytes" else "AValue"
        lines.append(f"\n    [[nodiscard]] {ctype} Get{prop}() const {{\n"
                     f"        return FExtQuery->{getter}({column});\n    }}\n")
        lines.append(f"    void Set{prop}({ptype} AValue) const {{\n"
                     f"        FExtQuery->{setter}({column}, {value});\n    }}\n")
    lines.append("};\n\n")
    lines.append(
        f"// A query on table {t.name} (its own copy of the table's definition) that\n"
        f"// owns a {access} as Properties. Made on `state`, or on the read-only\n"
        "// default state when none is given; CreateExtQuery gives it an owner.\n"
        f"class {base} : public ::tesvora::TExtQuery {{\npublic:\n"
        f"    explicit {base}(::tesvora::TXState* state = nullptr)\n"
        "        : ::tesvora::TExtQuery(state) {\n"
        f"        SetTableDef(&::tesvora::GlobalDatabaseDef().{ident}());\n"
        f"        FProperties = std::make_unique<{access}>(*this);\n"
        "        AssignUniqueName();\n    }\n\n"
        f"    [[nodiscard]] {access}& Properties() const {{ return *FProperties; }}\n\n"
        f"private:\n    std::unique_ptr<{access}> FProperties;\n}};\n\n")
    lines.append("} // namespace tesvora\n")
    return "".join(lines)


def access_all_header(access_tables):
    lines = [BANNER, "#pragma once\n\n"]
    lines.extend(f"#include \"query/{access_header_name(t)}\"\n" for t in access_tables)
    return "".join(lines)


# --- SQL ---------------------------------------------------------------------

def sql_name(name):
    return '"' + name.replace('"', '""') + '"'


def sql_type(a, where):
    t, n = a.type, a.size
    text_types = {"ftString": "VARCHAR", "ftFixedChar": "CHAR", "ftWideString": "NVARCHAR",
                  "ftFixedWideChar": "NCHAR"}
    if t in text_types:
        return (f"{text_types[t]}({n})" if n > 0 else "TEXT") + " COLLATE NOCASE"
    if t in ("ftMemo", "ftFmtMemo", "ftWideMemo"):
        return "TEXT COLLATE NOCASE"
    simple = {
        "ftSmallint": "SMALLINT", "ftInteger": "INT", "ftWord": "INT",
        "ftAutoInc": "INT", "ftLargeint": "BIGINT", "ftByte": "TINYINT",
        "ftShortint": "TINYINT", "ftLongWord": "BIGINT", "ftBoolean": "BIT",
        "ftCurrency": "MONEY", "ftDate": "DATE", "ftTime": "TIME", "ftDateTime": "DATETIME",
        "ftGuid": "UNIQUEIDENTIFIER", "ftBlob": "BLOB", "ftGraphic": "BLOB",
        "ftTypedBinary": "BLOB", "ftSingle": "REAL", "ftExtended": "FLOAT",
    }
    if t in simple:
        return simple[t]
    if t == "ftFloat":
        return "REAL" if n == 4 else "FLOAT"
    if t == "ftTimeStamp":
        return "SMALLDATETIME" if n == 4 else "DATETIME"
    if t in ("ftBCD", "ftFMTBcd"):
        return f"DECIMAL({18 if t == 'ftBCD' else 19},{max(n, 0)})"
    if t == "ftBytes":
        return f"BINARY({n})"
    if t == "ftVarBytes":
        return f"VARBINARY({n})"
    raise SchemaError(f"{where}: no column type of the embedded database for {t}")


def table_ddl(t, path):
    cols = t.columns()
    keys = [a for a in cols if a.key]
    identity_key = len(keys) == 1 and keys[0].type == "ftAutoInc"
    parts = []
    for a in cols:
        where = f"{path}:{a.line}"
        text = f"  {sql_name(a.name)} {sql_type(a, where)}"
        if identity_key and a is keys[0]:
            # The rowid alias: SQLite numbers new rows as an identity would.
            # Every other integer column is declared INT, which is no alias,
            # so that a key without a value is refused as the server does.
            text = f"  {sql_name(a.name)} INTEGER PRIMARY KEY AUTOINCREMENT"
        elif a.required or a.key:
            text += " NOT NULL"
        parts.append(text)
    if keys and not identity_key:
        parts.append("  PRIMARY KEY (" + ", ".join(sql_name(a.name) for a in keys) + ")")
    return f"CREATE TABLE {sql_name(t.name)} (\n" + ",\n".join(parts) + "\n);\n"


def schema_sql(tables, path):
    with_columns = [t for t in tables if t.columns()]
    lines = [
        "-- Generated by src/tools/schemagen from data/schema/HotelSchema.txt. Do not edit.\n",
        "--\n",
        "-- The hotel database of the embedded engine. Run it on a new database file\n",
        "-- as that file's own (main) schema; the embedded driver later attaches the\n",
        "-- file as schema dbo. Character columns compare without regard to case,\n",
        "-- as the server's default collation does. Only the tables whose columns\n",
        f"-- the data file records are created: {len(with_columns)} of {len(tables)}.\n",
    ]
    for t in with_columns:
        lines.append("\n" + table_ddl(t, path))
    return "".join(lines)


# --- PostgreSQL -----------------------------------------------------------------

def pg_name(name):
    # The translated statements fold every name to lower case (PostgreSQL
    # folds unquoted names so): the DDL quotes the folded name, which keeps
    # names that are reserved words there usable.
    return '"' + name.lower().replace('"', '""') + '"'


def pg_type(a, where):
    t, n = a.type, a.size
    if t in ("ftString", "ftWideString"):
        return f"VARCHAR({n})" if n > 0 else "TEXT"
    if t in ("ftFixedChar", "ftFixedWideChar"):
        return f"CHAR({n})" if n > 0 else "TEXT"
    if t in ("ftMemo", "ftFmtMemo", "ftWideMemo"):
        return "TEXT"
    simple = {
        "ftSmallint": "SMALLINT", "ftInteger": "INTEGER", "ftWord": "INTEGER",
        "ftAutoInc": "INTEGER", "ftLargeint": "BIGINT", "ftByte": "SMALLINT",
        "ftShortint": "SMALLINT", "ftLongWord": "BIGINT",
        # SQL Server's bit takes the integers 0 and 1, which the hotel
        # system's statements write; a boolean would refuse them.
        "ftBoolean": "SMALLINT",
        "ftCurrency": "NUMERIC(19,4)", "ftDate": "DATE", "ftTime": "TIME(0)",
        "ftDateTime": "TIMESTAMP(3)", "ftGuid": "UUID", "ftBlob": "BYTEA",
        "ftGraphic": "BYTEA", "ftTypedBinary": "BYTEA", "ftSingle": "REAL",
        "ftExtended": "DOUBLE PRECISION",
    }
    if t in simple:
        return simple[t]
    if t == "ftFloat":
        return "REAL" if n == 4 else "DOUBLE PRECISION"
    if t == "ftTimeStamp":
        return "TIMESTAMP(0)" if n == 4 else "TIMESTAMP(3)"
    if t in ("ftBCD", "ftFMTBcd"):
        return f"NUMERIC({18 if t == 'ftBCD' else 19},{max(n, 0)})"
    if t in ("ftBytes", "ftVarBytes"):
        return "BYTEA"
    raise SchemaError(f"{where}: no PostgreSQL column type for {t}")


def pg_table_ddl(t, path):
    cols = t.columns()
    keys = [a for a in cols if a.key]
    identity_key = len(keys) == 1 and keys[0].type == "ftAutoInc"
    parts = []
    for a in cols:
        where = f"{path}:{a.line}"
        text = f"  {pg_name(a.name)} {pg_type(a, where)}"
        if identity_key and a is keys[0]:
            # BY DEFAULT: a seed may give its own numbers (the hotel tool
            # moves the sequence past them afterwards).
            text += " GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"
        elif a.required or a.key:
            text += " NOT NULL"
        if a.type == "ftBoolean":
            text += f" CHECK ({pg_name(a.name)} IN (0, 1))"
        parts.append(text)
    if keys and not identity_key:
        parts.append("  PRIMARY KEY (" + ", ".join(pg_name(a.name) for a in keys) + ")")
    # The names as the schema spells them, for the client's result columns
    # (the server answers them in lower case).
    comments = "".join(
        f"COMMENT ON COLUMN dbo.{pg_name(t.name)}.{pg_name(a.name)} IS "
        f"'{a.name.replace(chr(39), chr(39) * 2)}';\n" for a in cols)
    return (f"CREATE TABLE dbo.{pg_name(t.name)} (\n" + ",\n".join(parts) + "\n);\n"
            + comments)


def pg_schema_sql(tables, path):
    with_columns = [t for t in tables if t.columns()]
    lines = [
        "-- Generated by src/tools/schemagen from data/schema/HotelSchema.txt. Do not edit.\n",
        "--\n",
        "-- The hotel database on a PostgreSQL server, in schema dbo. Names are\n",
        "-- folded to lower case, money is NUMERIC(19,4), date-times TIMESTAMP(3),\n",
        "-- bits SMALLINT 0 or 1, a single integer key of type AutoInc an identity.\n",
        "-- Texts compare with the database's collation (case matters).\n",
        f"-- Only the tables whose columns the data file records: {len(with_columns)} of "
        f"{len(tables)}.\n",
        "\nCREATE SCHEMA IF NOT EXISTS dbo;\n",
    ]
    for t in with_columns:
        lines.append("\n" + pg_table_ddl(t, path))
    return "".join(lines)


# --- main --------------------------------------------------------------------

def outputs(tables, out_dir, sql, access_tables, path, access_dir=None, pg_sql=None):
    files = {os.path.join(out_dir, t.header): (table_header, t) for t in tables}
    files[os.path.join(out_dir, "TesvoraDef_gen.h")] = (database_header, tables)
    files[os.path.join(out_dir, "TesvoraDef_gen.cpp")] = (database_source, tables)
    files[os.path.join(out_dir, "HotelSchema_gen.h")] = (all_header, tables)
    if access_tables is not None:
        for t in access_tables:
            files[os.path.join(access_dir or out_dir, access_header_name(t))] = (
                lambda t=t: access_header(t, path), None)
        all_access = os.path.join(access_dir or out_dir, "TableAccess_gen.h")
        if all_access in files:
            raise SchemaError("a table's access header would be TableAccess_gen.h")
        files[all_access] = (access_all_header, access_tables)
    files[sql] = (None, tables)
    if pg_sql:
        files[pg_sql] = ("pg", tables)
    return files


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8", newline="") as f:
            if f.read() == text:
                return False
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)
    return True


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("schema")
    p.add_argument("--out", help="folder of the generated C++ (…/generated/dictionary)")
    p.add_argument("--sql", help="the DDL file (default: <out>/hotel_schema.sql)")
    p.add_argument("--pg-sql", help="the PostgreSQL DDL file "
                   "(default: hotel_schema.postgresql.sql beside the DDL file)")
    p.add_argument("--access", help="the file of tables that get access classes")
    p.add_argument("--access-out", help="folder of the access classes (default: --out)")
    p.add_argument("--list-outputs", action="store_true",
                   help="print the generated files, one per line, and stop")
    add_version_argument(p, "schemagen")
    args = p.parse_args(argv)
    try:
        tables = parse_schema(args.schema)
        out_dir = args.out or "."
        sql = args.sql or os.path.join(out_dir, "hotel_schema.sql")
        access = parse_access_list(args.access, tables) if args.access else None
        pg_sql = args.pg_sql or os.path.join(os.path.dirname(os.path.abspath(sql)),
                                             "hotel_schema.postgresql.sql")
        files = outputs(tables, out_dir, sql, access, args.schema, args.access_out, pg_sql)
        if args.list_outputs:
            print(";".join(os.path.abspath(f).replace("\\", "/") for f in files))
            return 0
        if not args.out:
            p.error("--out is required")
        texts = {}
        for path, (make, arg) in files.items():
            if make is None:
                texts[path] = schema_sql(tables, args.schema)
            elif make == "pg":
                texts[path] = pg_schema_sql(tables, args.schema)
            elif arg is None:
                texts[path] = make()
            else:
                texts[path] = make(arg)
        os.makedirs(out_dir, exist_ok=True)
        if args.access_out:
            os.makedirs(args.access_out, exist_ok=True)
        os.makedirs(os.path.dirname(os.path.abspath(sql)), exist_ok=True)
        changed = sum(write_if_changed(path, text) for path, text in texts.items())
        print(f"schemagen: {len(tables)} tables, {changed} of {len(texts)} files written")
        return 0
    except (SchemaError, OSError) as e:
        print(f"schemagen: error: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
