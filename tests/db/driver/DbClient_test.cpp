// The client interface's own parts: parameter lists and their masked text,
// the error type, the driver factory.
#include "db/driver/DbClient.h"

#include <gtest/gtest.h>

#include "db/driver/RecordingDbClient.h"

namespace tesvora {
namespace {

// Set on a name that is already present, in any case, replaces only the value. The original
// spelling and place are kept, so HostName stays first as HostName=other. A new name is appended
// at the end.
TEST(DbParams, NamesCompareWithoutCaseAndKeepTheirPlace) {
    TDbParams params{{u"HostName", u"srv"}, {u"Database", u"Hotel"}};
    params.Set(u"hostname", u"other");
    params.Set(u"User_Name", u"sa");
    EXPECT_EQ(ToUtf8(params.MaskedText()), "HostName=other;Database=Hotel;User_Name=sa");
    EXPECT_TRUE(params.Has(u"DATABASE"));
    EXPECT_EQ(ToUtf8(params.Value(u"database")), "Hotel");
    // A missing name yields the given default from Value, while Find returns an empty optional.
    EXPECT_EQ(ToUtf8(params.Value(u"Port", u"1433")), "1433");
    EXPECT_FALSE(params.Find(u"Port").has_value());
    EXPECT_TRUE(params.Remove(u"DATABASE"));
    // Remove reports false once the name is already gone, whatever case is used.
    EXPECT_FALSE(params.Remove(u"Database"));
    EXPECT_EQ(ToUtf8(params.MaskedText()), "HostName=other;User_Name=sa");
}

TEST(DbParams, FromLinesSplitsAtTheFirstEqualsSign) {
    // The empty line is dropped, so five lines give four items. "Password=a=b;c" splits only at
    // its first '=', so the value is "a=b;c". "Flag" has no '=' and becomes a name with an empty
    // value, so the default "x" is not returned. The brackets around Hotel are kept.
    const TDbParams params = TDbParams::FromLines(
        {u"HostName=srv", u"", u"Password=a=b;c", u"Flag", u"Database=[Hotel]"});
    ASSERT_EQ(params.Items().size(), 4u);
    EXPECT_EQ(ToUtf8(params.Value(u"Password")), "a=b;c");
    EXPECT_EQ(ToUtf8(params.Value(u"Flag", u"x")), "");
    EXPECT_EQ(ToUtf8(params.Value(u"Database")), "[Hotel]");
}

TEST(DbParams, MaskedTextHidesEverySecret) {
    const TDbParams params{{u"User_Name", u"sa"}, {u"Password", u"p1"},
                           {u"Odbc.PWD", u"p2"},  {u"Odbc.ClientPassword", u"p3"},
                           {u"ApiSecret", u"p4"}, {u"Odbc.TDS_Version", u"7.4"}};
    // Only the values of secret names become ***. Other values, including Odbc.TDS_Version, are
    // shown as given.
    EXPECT_EQ(ToUtf8(params.MaskedText()),
              "User_Name=sa;Password=***;Odbc.PWD=***;"
              "Odbc.ClientPassword=***;ApiSecret=***;Odbc.TDS_Version=7.4");
    // The checks expect case to be ignored and a dotted prefix not to hide PWD. A name ending in
    // Password counts as secret, but PWD followed by more letters does not.
    for (const char16_t* name : {u"password", u"PWD", u"Odbc.pwd", u"DbPassword", u"secret"})
        EXPECT_TRUE(TDbParams::IsSecretName(name)) << ToUtf8(name);
    for (const char16_t* name : {u"User_Name", u"HostName", u"Odbc.PWDX", u"Port"})
        EXPECT_FALSE(TDbParams::IsSecretName(name)) << ToUtf8(name);
}

TEST(DbClientError, MessageListsEveryDiagnosticRecord) {
    const EDbClientError error(TDbErrorKind::Statement, u"The statement failed",
                               {{u"42000", 1222, u"Lock request time out period exceeded."},
                                {u"01000", 3621, u"The statement has been terminated."}},
                               u"UPDATE t SET a = 1");
    // what() is the context, then each record as "text [SQLSTATE s, native n]", with records
    // joined by " | ".
    EXPECT_EQ(std::string(error.what()),
              "The statement failed: Lock request time out period exceeded. [SQLSTATE 42000, "
              "native 1222] | The statement has been terminated. [SQLSTATE 01000, native 3621]");
    // NativeCode and SqlState come from the first record, while HasNativeCode looks through all of
    // them.
    EXPECT_EQ(error.NativeCode(), 1222);
    EXPECT_EQ(ToUtf8(error.SqlState()), "42000");
    EXPECT_TRUE(error.HasNativeCode(3621));
    EXPECT_FALSE(error.HasNativeCode(1205));
    EXPECT_FALSE(error.IsConnectionBroken());
    EXPECT_EQ(ToUtf8(error.Statement()), "UPDATE t SET a = 1");
    const Exception& base = error;
    // The base Exception's Message gives the same text as what().
    EXPECT_EQ(ToUtf8(base.Message()), std::string(error.what()));
}

TEST(DbClientError, WithoutRecordsTheContextIsTheMessage) {
    const EDbClientError error(TDbErrorKind::BrokenConnection, u"Commit");
    // Without records, the context alone is the message, NativeCode is 0 and SqlState is empty.
    // The BrokenConnection kind alone makes IsConnectionBroken true.
    EXPECT_EQ(std::string(error.what()), "Commit");
    EXPECT_EQ(error.NativeCode(), 0);
    EXPECT_EQ(ToUtf8(error.SqlState()), "");
    EXPECT_TRUE(error.IsConnectionBroken());
}

TEST(DbClientFactory, KnowsTheBuiltInDriversAndNamesThemOnAnUnknownOne) {
    // Driver names match without regard to case: "ODBC" yields the odbc driver.
    EXPECT_EQ(ToUtf8(CreateDbClient(u"ODBC")->DriverName()), "odbc");
    EXPECT_EQ(ToUtf8(CreateDbClient(u"recording")->DriverName()), "recording");
    try {
        (void)CreateDbClient(u"Ado");
        FAIL() << "created";
    } catch (const EDbClientError& e) {
        EXPECT_EQ(e.Kind(), TDbErrorKind::Usage);
        const std::string message = e.what();
        // rfind with position 0 returning 0 is a prefix test. The unknown name appears as the
        // caller spelled it, followed by the list of available drivers.
        EXPECT_EQ(message.rfind("Unknown database client driver 'Ado' (available: ", 0), 0u)
            << message;
        EXPECT_NE(message.find("odbc"), std::string::npos) << message;
        EXPECT_NE(message.find("recording"), std::string::npos) << message;
    }
}

TEST(DbClientFactory, OpenDbClientUsesTheDriverParameter) {
    // Clearing the shared recording first makes the Open entry number 1 regardless of earlier
    // tests.
    SharedDbRecording()->Reset();
    auto db = OpenDbClient({{u"Driver", u"recording"}, {u"HostName", u"srv"}, {u"Password", u"x"}});
    EXPECT_EQ(ToUtf8(db->DriverName()), "recording");
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(ToUtf8(db->Params().Value(u"HostName")), "srv");
    // The recording logs the masked parameter text, so the password appears only as ***.
    EXPECT_EQ(ToUtf8(SharedDbRecording()->Text()),
              "1: Open Driver=recording;HostName=srv;Password=***");
}

TEST(DbClientFactory, ARegisteredDriverReplacesItsName) {
    int made = 0;
    RegisterDbClientDriver(u"counting", [&] {
        ++made;
        return std::make_unique<TRecordingDbClient>(std::make_shared<TDbRecording>());
    });
    (void)CreateDbClient(u"Counting");
    RegisterDbClientDriver(u"COUNTING", [&] {
        made += 10;
        return std::make_unique<TRecordingDbClient>(std::make_shared<TDbRecording>());
    });
    (void)CreateDbClient(u"counting");
    // The second registration, spelled in different case, replaces the first factory. One creation
    // through each gives 1 + 10 = 11, whereas a kept first factory would give 2.
    EXPECT_EQ(made, 11);
}

} // namespace
} // namespace tesvora
