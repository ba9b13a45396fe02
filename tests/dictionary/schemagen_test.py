"""The schema generator's answers to good and bad data files.

    schemagen_test.py <path of schemagen.py>
"""

import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = None


def run(schema_text):
    """Runs the generator on a data file; returns (exit code, stderr, output folder)."""
    folder = tempfile.mkdtemp(prefix="schemagen_test_")
    schema = os.path.join(folder, "schema.txt")
    with open(schema, "w", encoding="utf-8") as f:
        f.write(schema_text)
    out = os.path.join(folder, "out")
    result = subprocess.run([sys.executable, GENERATOR, schema, "--out", out],
                            capture_output=True, text=True)
    return result.returncode, result.stderr, out


def run_access(schema_text, access_text):
    """As run, with an access list; returns (exit code, stderr, output folder)."""
    folder = tempfile.mkdtemp(prefix="schemagen_test_")
    schema = os.path.join(folder, "schema.txt")
    access = os.path.join(folder, "access.txt")
    with open(schema, "w", encoding="utf-8") as f:
        f.write(schema_text)
    with open(access, "w", encoding="utf-8") as f:
        f.write(access_text)
    out = os.path.join(folder, "out")
    result = subprocess.run([sys.executable, GENERATOR, schema, "--out", out, "--access", access],
                            capture_output=True, text=True)
    return result.returncode, result.stderr, out


def read(folder, name):
    with open(os.path.join(folder, name), encoding="utf-8") as f:
        return f.read()


class BadDataFiles(unittest.TestCase):
    CASES = [
        ("unknown type", "table T\n    column A ftNumber 4\n", ":2: unknown field type 'ftNumber'"),
        ("size not a number", "table T\n    column A ftInteger four\n",
         ":2: size 'four' is not a whole number"),
        ("unknown flag", "table T\n    column A ftInteger 4 primary\n",
         ":2: unknown flag 'primary'"),
        ("table twice", "table T\ntable U\ntable t\n", ":3: table 't' listed twice (first on line 1)"),
        ("line outside a table", "    column A ftInteger 4\n",
         ":1: expected 'table <name>' or an indented line"),
        ("link column counts differ", "table T\n    relation R U where A;B = C\n",
         ":2: 2 linked columns against 1 own columns"),
        ("lookup without where", "table T\n    lookup L ftString 5 U.X A = B\n",
         ":2: expected '<Table>.<Column> where ...'"),
        ("odd name", "table T\n    column A-B ftInteger 4\n",
         ":2: attribute 'A-B' is not a plain name"),
        ("relation without target", "table T\n    relation R\n",
         ":2: expected '<Table> where ...'"),
        ("unknown table option", "table T schema=x\n", ":1: unknown table option 'schema=x'"),
        ("two names for one identifier", "table T\n    column A$ ftInteger 4\n    column A_ ftInteger 4\n",
         "'A_' and 'A$' both become 'A_' in C++"),
        ("no tables", "# nothing\n", "no tables"),
        ("no DDL type", "table T\n    column A ftCursor 4\n", "no column type of the embedded database for ftCursor"),
    ]

    def test_each_error_names_the_place_and_writes_nothing(self):
        for label, text, message in self.CASES:
            with self.subTest(label):
                code, err, out = run(text)
                self.assertEqual(code, 1, err)
                self.assertIn(message, err)
                self.assertFalse(os.path.exists(out), "nothing is written on an error")


class GoodDataFile(unittest.TestCase):
    SCHEMA = """# comment
table Plain
table Orders class=orders   # trailing comment
    column   Id     ftAutoInc  4  key hidden
    column   delete ftString  -1
    column   Amount ftCurrency 4  currency precision=10
    column   Secret ftInteger  4  noconst
    lookup   CUST   ftString  50  Customer.Name where No;Hotel = CustNo;HotelNo
    relation Lines  OrderLines where OrderId = Id
    column   id     ftString  9
    constant Extra
"""

    def test_generated_files(self):
        code, err, out = run(self.SCHEMA)
        self.assertEqual(code, 0, err)
        header = read(out, "ordersDef_gen.h")
        self.assertIn("class TordersDef : public ::tesvora::TTableDef", header)
        # A C++ keyword gets an underscore; the text keeps the name.
        self.assertIn('const ::tesvora::String Fdelete_{u"delete"};', header)
        self.assertIn("delete_() const", header)
        self.assertNotIn("Secret", header)
        self.assertIn("Extra() const", header)
        # Names repeated without regard to case give one constant.
        self.assertEqual(header.count('u"Id"') + header.count('u"id"'), 1)
        source = read(out, "TesvoraDef_gen.cpp")
        self.assertIn('{u"Amount", ftCurrency, 4, false, true, false, 0, 0, {}, {}, {}, {}, '
                      'true, true, 10}', source)
        self.assertIn('{u"CUST", ftString, 50, false, false, false, 0, 0, u"CustNo;HotelNo", '
                      'u"No;Hotel", u"Customer", u"Name", false, false, 0}', source)
        self.assertIn('TordersDef::TordersDef() : TTableDef(u"Orders") {', source)
        self.assertIn("TPlainDef::TPlainDef() : TTableDef(u\"Plain\") {}", source)
        self.assertIn("Forders = &Add(std::make_unique<TordersDef>());", source)
        database = read(out, "TesvoraDef_gen.h")
        self.assertIn("static constexpr int TableCount = 2;", database)
        sql = read(out, "hotel_schema.sql")
        self.assertIn('CREATE TABLE "Orders" (\n'
                      '  "Id" INTEGER PRIMARY KEY AUTOINCREMENT,\n'
                      '  "delete" TEXT COLLATE NOCASE,\n'
                      '  "Amount" MONEY,\n'
                      '  "Secret" INT\n'
                      ');\n', sql)
        self.assertNotIn('"Plain"', sql)
        pg = read(out, "hotel_schema.postgresql.sql")
        self.assertIn('CREATE TABLE dbo."orders" (\n'
                      '  "id" INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,\n', pg)
        self.assertIn('  "amount" NUMERIC(19,4),\n', pg)
        self.assertIn("COMMENT ON COLUMN dbo.\"orders\".\"amount\" IS 'Amount';", pg)
        self.assertNotIn('"plain"', pg)

    def test_unchanged_files_are_not_rewritten(self):
        code, err, out = run(self.SCHEMA)
        self.assertEqual(code, 0, err)
        schema = os.path.join(os.path.dirname(out), "schema.txt")
        stamp = os.path.getmtime(os.path.join(out, "ordersDef_gen.h"))
        os.utime(os.path.join(out, "ordersDef_gen.h"), (stamp - 100, stamp - 100))
        result = subprocess.run([sys.executable, GENERATOR, schema, "--out", out],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("0 of 7 files written", result.stdout)
        self.assertEqual(os.path.getmtime(os.path.join(out, "ordersDef_gen.h")), stamp - 100)


class AccessClasses(unittest.TestCase):
    SCHEMA = """table Orders class=orders
    column   Id       ftAutoInc   4  key hidden
    column   Note     ftMemo     16
    column   Paid     ftBoolean   1
    column   Amount   ftFMTBcd    4
    column   Rate     ftFloat     8
    column   Scan     ftBlob     16
    column   Stamp    ftTimeStamp 8
    column   Secret   ftInteger   4  noconst
    column   delete   ftSmallint  2
    lookup   CUST     ftString   50  Customer.Name where No = CustNo
    relation Lines    OrderLines where OrderId = Id
    constant GroupID  ftInteger
    constant LOOSE
table Plain
"""

    def test_properties_follow_the_name_constants_and_column_kinds(self):
        code, err, out = run_access(self.SCHEMA, "# the tables\norders   # case does not matter\n")
        self.assertEqual(code, 0, err)
        header = read(out, "ordersAccess_gen.h")
        self.assertIn("class TordersAccess : public ::tesvora::TTableAccess", header)
        self.assertIn("class TBaseordersFX : public ::tesvora::TExtQuery", header)
        self.assertIn("SetTableDef(&::tesvora::GlobalDatabaseDef().orders());", header)
        for expected in [
                "int32_t GetId() const", "::tesvora::String GetNote() const",
                "void SetNote(::tesvora::StringView AValue) const", "bool GetPaid() const",
                "::tesvora::Currency GetAmount() const", "double GetRate() const",
                "::tesvora::TBytes GetScan() const", "::tesvora::TDateTime GetStamp() const",
                "int32_t GetGroupID() const",
                # the C++ name of a keyword column keeps the text's name
                "int32_t Getdelete() const",
                "FExtQuery->AsInteger(::tesvora::GlobalDatabaseDef().orders().delete_())",
                "FExtQuery->SetAsBlob(::tesvora::GlobalDatabaseDef().orders().Scan(), "
                "std::move(AValue))"]:
            self.assertIn(expected, header)
        for absent in ["Secret", "CUST", "Lines", "LOOSE"]:
            self.assertNotIn("Get" + absent, header)
        self.assertEqual(read(out, "TableAccess_gen.h").count("#include"), 1)
        self.assertFalse(os.path.exists(os.path.join(out, "PlainAccess_gen.h")))

    def test_bad_access_lists(self):
        cases = [
            ("unknown table", "Nowhere\n", ":1: table 'Nowhere' is not in the schema"),
            ("listed twice", "Orders\n\nORDERS\n", ":3: table 'ORDERS' listed twice (first on line 1)"),
            ("two words", "Orders Plain\n", ":1: expected one table name"),
        ]
        for label, text, message in cases:
            with self.subTest(label):
                code, err, out = run_access(self.SCHEMA, text)
                self.assertEqual(code, 1, err)
                self.assertIn(message, err)
                self.assertFalse(os.path.exists(out))

    def test_column_kind_without_property_type(self):
        code, err, _ = run_access("table T\n    column C ftLargeint 8\n", "T\n")
        self.assertEqual(code, 1)
        self.assertIn(":2: no property type for ftLargeint", err)

    def test_typed_constant_with_unknown_type(self):
        code, err, _ = run_access("table T\n    constant C ftNothing\n", "T\n")
        self.assertEqual(code, 1)
        self.assertIn(":2: unknown field type 'ftNothing'", err)


if __name__ == "__main__":
    GENERATOR = sys.argv.pop(1)
    unittest.main()
