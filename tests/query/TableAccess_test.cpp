// The generated table-access classes and their base queries, on the
// embedded hotel database: every property type written and read back,
// filter values while closed, and the hand-written log writer.
#include "query/TableAccess_gen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "EmbeddedEngine.h"
#include "db/DbTestSupport.h"
#include "db/DbUserSys.h"
#include "db/XState.h"
#include "query/HotelDatabaseTest.h"
#include "query/LogTesvoraFX.h"
#include "tools/hoteldb/HotelDatabase.h"
#include "util/Currency.h"
#include "util/DateTime.h"

namespace tesvora::testing {
namespace {

// Each test skips unless the embedded engine is built in, then opens the hotel database under its
// own name, which provides State.
class TableAccessTest : public THotelDatabaseTest {
protected:
    void SetUp() override {
        TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
        OpenHotelDatabase(u"TableAccessTest");
    }

    // Gives every required column that a test does not care about a value,
    // so that an insert passes the table's NOT NULL rules.
    static void FillRequired(TExtQuery& q) {
        // Skipped are columns not in the table, optional ones, identity columns and lookups; every
        // test calls this before its own setters, so the values it sets win.
        for (const TAttribute& a : *q.TableDef()) {
            if (!a.Original || !a.Required || a.DataType == ftAutoInc || a.IsLookup())
                continue;
            switch (a.DataType) {
            case ftString:
            case ftMemo:
                q.SetAsString(a.FieldName, u"-");
                break;
            case ftBoolean:
                q.SetAsBoolean(a.FieldName, false);
                break;
            case ftTimeStamp:
                q.SetAsDateTime(a.FieldName, EncodeDate(2020, 1, 1));
                break;
            case ftFloat:
                q.SetAsFloat(a.FieldName, 0.0);
                break;
            // Every other type, including ftSmallint, ftByte and ftInteger, gets integer 0.
            default:
                q.SetAsInteger(a.FieldName, 0);
            }
        }
    }
};

// String, integer kinds, Boolean and currency (Customer).
TEST_F(TableAccessTest, CustomerPropertiesRoundTrip) {
    {
        // The inserting query lives in its own scope, so the reading query below starts fresh;
        // ExecSQL answers the number of rows touched.
        TBaseCustomerFX q(State);
        q.Insert();
        FillRequired(q);
        TCustomerAccess& p = q.Properties();
        p.SetCustomerNumber(41);                      // ftInteger, key
        p.SetADDRESS1(u"Strandvejen 7 'A'");          // ftString
        p.SetCustomerTypeNumber(-3);                  // ftSmallint
        p.SetIsSmoker(200);                           // ftByte
        p.SetOnlineBookingAllowed(true);              // ftBoolean
        p.SetCREDITMAX(Currency::FromRaw(123456789)); // ftFMTBcd: 12345.6789
        EXPECT_EQ(q.ExecSQL(false, true), 1);
    }
    // Set on a closed query, the key acts as a filter value, so Open selects only customer 41.
    TBaseCustomerFX q(State);
    q.Properties().SetCustomerNumber(41);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    const TCustomerAccess& p = q.Properties();
    EXPECT_EQ(p.GetCustomerNumber(), 41);
    EXPECT_EQ(p.GetADDRESS1(), u"Strandvejen 7 'A'");
    EXPECT_EQ(p.GetCustomerTypeNumber(), -3);
    EXPECT_EQ(p.GetIsSmoker(), 200);
    EXPECT_TRUE(p.GetOnlineBookingAllowed());
    // The test never set this column; it reads back as False.
    EXPECT_FALSE(p.GetPaymentAtCheckin());
    EXPECT_EQ(p.GetCREDITMAX().Raw(), 123456789);
    EXPECT_EQ(p.GetADDRESS2(), u""); // never written: Null reads as empty
}

// Time stamp, memo, blob and Boolean (Invoices).
TEST_F(TableAccessTest, InvoicePropertiesRoundTrip) {
    // The stamp carries 250 ms, so the round trip must keep milliseconds.
    const TDateTime stamp = EncodeDate(2026, 12, 14) + EncodeTime(9, 41, 5, 250);
    // Zero bytes and 0xFE/0xFF within the picture check that the blob comes back byte for byte.
    const TBytes picture{0, 1, 0xFE, 0xFF, 'P', 0};
    {
        TBaseInvoicesFX q(State);
        q.Insert();
        FillRequired(q);
        TInvoicesAccess& p = q.Properties();
        p.SetBillNumber(9001);
        p.SetFkDepartment(2);
        p.SetHotelCustomerNumber(1);
        p.SetDateTimeStamp(stamp);
        p.SetNote(u"line one\r\nline two \u00e6\u00f8\u00e5");
        p.SetPicture(picture);
        p.SetCopyPrinted(true);
        q.ExecSQL(false, true);
    }
    TBaseInvoicesFX q(State);
    q.Properties().SetBillNumber(9001);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    const TInvoicesAccess& p = q.Properties();
    // The tolerance is one millisecond expressed in days (1/86400000).
    EXPECT_NEAR(p.GetDateTimeStamp(), stamp, 1.0 / 86400000.0);
    EXPECT_EQ(p.GetNote(), u"line one\r\nline two \u00e6\u00f8\u00e5");
    EXPECT_EQ(p.GetPicture(), picture);
    EXPECT_TRUE(p.GetCopyPrinted());
    EXPECT_EQ(p.GetFkDepartment(), 2);
}

// Float and the identity column (Transactions).
TEST_F(TableAccessTest, TransactionPropertiesRoundTrip) {
    {
        TBaseTransactionsFX q(State);
        q.Insert();
        FillRequired(q);
        q.Properties().SetPriceOverwrite(1234.5625);
        q.Properties().SetExchangeRateOverwrite(-0.001);
        q.Properties().SetTextOverwrite(u"Room 12");
        q.ExecSQL(false, true);
    }
    // The identity the session got for the insert is the TransactionNumber, so it serves as the
    // key to read the row back.
    Variant identity;
    ASSERT_TRUE(TBaseTransactionsFX(State).GetIdentity(identity));
    TBaseTransactionsFX q(State);
    q.Properties().SetTransactionNumber(identity.AsInteger());
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Properties().GetTransactionNumber(), identity.AsInteger());
    EXPECT_DOUBLE_EQ(q.Properties().GetPriceOverwrite(), 1234.5625);
    EXPECT_DOUBLE_EQ(q.Properties().GetExchangeRateOverwrite(), -0.001);
    EXPECT_EQ(q.Properties().GetTextOverwrite(), u"Room 12");
}

// The number series table, key of four columns.
TEST_F(TableAccessTest, IdentityFieldsRoundTrip) {
    // The time 23:59:59 is one second before midnight, so a lost time part would show as a
    // different date.
    const TDateTime changed = EncodeDate(2026, 1, 31) + EncodeTime(23, 59, 59, 0);
    {
        TBaseIdentityFieldsFX q(State);
        q.Insert();
        TIdentityFieldsAccess& p = q.Properties();
        p.SetChangeDate(changed);
        p.SetDBTableName(u"RESERVATIONIDENTITY");
        p.SetFkDepartment(-1);
        p.SetHotelCustomerNumber(-1);
        p.SetIdentityField(1000);
        q.ExecSQL(false, true);
    }
    TBaseIdentityFieldsFX q(State);
    q.Properties().SetDBTableName(u"reservationidentity"); // texts compare without case
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    const TIdentityFieldsAccess& p = q.Properties();
    EXPECT_NEAR(p.GetChangeDate(), changed, 1.0 / 86400000.0);
    EXPECT_EQ(p.GetDBTableName(), u"RESERVATIONIDENTITY");
    EXPECT_EQ(p.GetFkDepartment(), -1);
    EXPECT_EQ(p.GetHotelCustomerNumber(), -1);
    EXPECT_EQ(p.GetIdentityField(), 1000);
}

// A value put in while closed lands in the query's own definition and
// selects rows; once open, the properties read the current row.
TEST_F(TableAccessTest, ClosedSetterIsAFilterValueOfTheQuerysOwnDefinition) {
    // Two people, 7 and 8, so the filter must pick one of two rows.
    for (const auto& [number, last] : {std::pair{7, u"Hansen"}, std::pair{8, u"Jensen"}}) {
        TBasePersonelFX q(State);
        q.Insert();
        FillRequired(q);
        q.Properties().SetUserIDNumber(number);
        q.Properties().SetLastName(last);
        q.ExecSQL(false, true);
    }
    TBasePersonelFX q(State);
    q.Properties().SetUserIDNumber(7);
    // The value lands in this query's own table definition, while the global definition stays
    // empty, so queries do not share filter values.
    EXPECT_EQ(q.TableDef()->Values(u"UserIDNumber").AsInteger(), 7);
    EXPECT_TRUE(GlobalDatabaseDef().Personel().Item(u"UserIDNumber").FieldValue.IsNullOrEmpty());
    EXPECT_EQ(q.Properties().GetUserIDNumber(), 7); // closed: the stored value
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Properties().GetLastName(), u"Hansen");
}

// Edit on a closed query: the values put in before select the row, those
// put in after are the new column values, the key among them: the row is
// found by the key it had.
TEST_F(TableAccessTest, SettersAfterEditBecomeTheNewValues) {
    // Each case names the expected result as "number:LastName " pairs in key order.
    const struct {
        const char* Label;
        int NewNumber; // 0: the key stays
        int Touched;
        const char* Rows;
    } cases[] = {
        {"key unchanged", 0, 1, "7:- 8:Berg "},
        {"key changed", 9, 1, "7:- 9:Berg "},
        {"key changed to its own value", 8, 1, "7:- 8:Berg "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        {
            TBasePersonelFX q(State);
            q.Delete(); // every row: no value selects one
            q.ExecSQL(false, true);
        }
        for (int number : {7, 8}) {
            TBasePersonelFX q(State);
            q.Insert();
            FillRequired(q);
            q.Properties().SetUserIDNumber(number);
            q.ExecSQL(false, true);
        }
        {
            TBasePersonelFX q(State);
            // Set before Edit, number 8 selects the row; values set after Edit are the new column
            // values, so "key changed" moves row 8 to 9.
            q.Properties().SetUserIDNumber(8);
            q.Edit();
            if (c.NewNumber != 0)
                q.Properties().SetUserIDNumber(c.NewNumber);
            q.Properties().SetLastName(u"Berg");
            // Each case updates exactly one row, even when the key is set to the value it already
            // had.
            EXPECT_EQ(q.ExecSQL(false, true), c.Touched);
        }
        TBasePersonelFX q(State);
        // Ordering makes the joined string deterministic; row 7 keeps the "-" it got from
        // FillRequired.
        q.SetOrderBySQL(u"ORDER BY UserIDNumber");
        q.Open();
        std::string names;
        for (; !q.Eof(); q.Next())
            names += std::to_string(q.Properties().GetUserIDNumber()) + ":" +
                     ToUtf8(q.Properties().GetLastName()) + " ";
        EXPECT_EQ(names, c.Rows);
    }
}

// With no value set and the query closed, each getter answers its type's empty value: 0, "", False
// or currency 0.
TEST_F(TableAccessTest, ClosedGettersWithoutValueGiveTheEmptyValueOfTheirType) {
    TBaseCustomerFX q(State);
    EXPECT_EQ(q.Properties().GetCustomerNumber(), 0);
    EXPECT_EQ(q.Properties().GetADDRESS1(), u"");
    EXPECT_FALSE(q.Properties().GetLocalHotel());
    EXPECT_EQ(q.Properties().GetCREDITMAX().Raw(), 0);
}

// A name constant without an attribute still has a property; using it
// closed is refused with the query's and the column's names.
TEST_F(TableAccessTest, PropertyWithoutAttributeIsRefusedByName) {
    TBaseCustomerFX q(State);
    try {
        // The setter exists but the table definition has no such attribute, so it throws with the
        // query's name and the value.
        q.Properties().SetCustomerGroupID(5);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(ToUtf8(e.Message()),
                  "TBaseCustomerFX.SetValues: Attribute 'CustomerGroupID' doesn't exist! "
                  "(Value = 5)");
    }
    try {
        (void)q.Properties().GetCustomerGroupID();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(ToUtf8(e.Message()), "TTableDef.GetItem: TableDef 'Customer' does not contain "
                                       "an item named 'CustomerGroupID'!");
    }
    EXPECT_TRUE(q.SqlChanged()); // nothing else changed: the query still builds as before
}

TEST_F(TableAccessTest, OpenDatasetWithoutTheColumnRaisesTheDatasetsError) {
    TBaseLogTesvoraFX q(State);
    // Only LogNumber is selected, so once the query is open the Text property finds no field and
    // both directions raise the dataset's error.
    q.SelectSQL().Add(u"SELECT LogNumber FROM dbo.LogTesvora");
    q.Open();
    EXPECT_THROW((void)q.Properties().GetText(), EDatabaseError);
    EXPECT_THROW(q.Properties().SetText(u"x"), EDatabaseError);
}

TEST_F(TableAccessTest, BaseQueriesTagStatementsWithTheirClassAndNameThemselves) {
    TComponent owner;
    // The second query on the same owner gets the suffix 1, so names stay unique under one owner.
    auto& first = CreateExtQuery<TBaseHotelSetupFX>(owner, State);
    auto& second = CreateExtQuery<TBaseHotelSetupFX>(owner, State);
    EXPECT_EQ(first.Name(), u"BaseHotelSetupFX");
    EXPECT_EQ(second.Name(), u"BaseHotelSetupFX1");
    EXPECT_EQ(TBaseHotelSetupValueXTabFX(State).Name(), u"BaseHotelSetupValueXTabFX");
    first.Properties().SetSEARCHKEY(u"HOTELNAME");
    // The statement is tagged with the class name and gets the NOLOCK hint; its WHERE clause comes
    // from the SEARCHKEY value set while closed.
    first.CreateSQL();
    EXPECT_EQ(ToUtf8(first.SQL().Text()),
              "/*TBaseHotelSetupFX.CreateSQL*/ SELECT * FROM dbo.HotelSetup WITH (NOLOCK) \r\n"
              "WHERE dbo.HotelSetup.SEARCHKEY=:SEARCHKEY");
}

TEST_F(TableAccessTest, LogWritesOneEntryAndAnswersItsNumber) {
    const TDateTime when = EncodeDate(2026, 12, 14) + EncodeTime(10, 5, 0, 0);
    // Log answers the new entry's LogNumber; two calls in a row give consecutive numbers.
    const int32_t first = TLogTesvoraFX::Log(State, when, 12, u"Setting HOTELNAME changed");
    const int32_t second = TLogTesvoraFX::Log(State, when + 1, 13, u"second");
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first + 1);
    TBaseLogTesvoraFX q(State);
    q.Properties().SetLogNumber(first);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Properties().GetLogNumber(), first);
    EXPECT_NEAR(q.Properties().GetDateStamp(), when, 1.0 / 86400000.0);
    EXPECT_EQ(q.Properties().GetUserIdNumber(), 12);
    EXPECT_EQ(q.Properties().GetText(), u"Setting HOTELNAME changed");
}

TEST_F(TableAccessTest, LogOnTheReadOnlyDefaultStateIsRefusedAndWritesNothing) {
    // A null state is refused, and the empty count shows that nothing was written.
    EXPECT_THROW((void)TLogTesvoraFX::Log(nullptr, 1.0, 1, u"x"), Exception);
    TBaseLogTesvoraFX q(State);
    EXPECT_EQ(q.Count(), 0);
}

} // namespace
} // namespace tesvora::testing
