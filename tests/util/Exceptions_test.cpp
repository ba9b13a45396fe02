/*
 * Tests exception messages of the form "Class.Proc: text", CreateFmt formatting, the exception
 * hierarchy, and the UTF-8 text that what() returns.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "util/Exceptions.h"

namespace tesvora {
namespace {

TEST(Exceptions, MessageForms) {
    struct TCase {
        String Actual;
        const char16_t* Expected;
    };
    // "T%s" with argument X gives "TX.P: m", so the format arguments also reach the class part. An
    // empty message still keeps ": ".
    const TCase cases[] = {
        {EBrokenConnectionException(u"TPSQLConnection", u"StateTransactionEnd",
                                    u"Broken connection (Commit failed)")
             .Message(),
         u"TPSQLConnection.StateTransactionEnd: Broken connection (Commit failed)"},
        {ETesvoraException(u"TXState", u"Get", u"").Message(), u"TXState.Get: "},
        {ETesvoraException::CreateFmt(u"TPool", u"Get", u"%d of %d used", {30, 30}).Message(),
         u"TPool.Get: 30 of 30 used"},
        {EBrokenConnectionException::CreateFmt(u"TConn", u"Open", u"lost '%s'", {u"db"}).Message(),
         u"TConn.Open: lost 'db'"},
        {ETesvoraException::CreateFmt(u"T%s", u"P", u"m", {u"X"}).Message(), u"TX.P: m"},
        {Exception::CreateFmt(u"%s=%d", {u"a", 1}).Message(), u"a=1"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Actual, c.Expected);
}

TEST(Exceptions, HierarchyLetsCallersTellBrokenConnections) {
    try {
        throw EBrokenConnectionException::CreateFmt(u"C", u"P", u"x", {});
    } catch (const ETesvoraException& e) {
        // The base catch still holds the derived object.
        EXPECT_NE(dynamic_cast<const EBrokenConnectionException*>(&e), nullptr);
        EXPECT_STREQ(e.what(), "C.P: x");
    }
    // General and range errors are distinct types.
    EXPECT_THROW(throw ERangeError(u"r"), ERangeError);
    // Range errors must not be caught as conversion errors, only as the common Exception base.
    try {
        throw ERangeError(u"r");
    } catch (const EConvertError&) {
        ADD_FAILURE() << "a range error caught as a conversion error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"r");
    }
}

TEST(Exceptions, CreateFmtWithBadFormatRaisesConversionError) {
    // Formatting fails before the exception exists: %d given a string raises EConvertError
    // instead.
    EXPECT_THROW((void)ETesvoraException::CreateFmt(u"C", u"P", u"%d", {u"no number"}),
                 EConvertError);
}

TEST(Exceptions, SetMessageReplacesBothForms) {
    Exception e(u"old");
    e.SetMessage(u"n\u00E9w");
    EXPECT_EQ(e.Message(), u"n\u00E9w");
    // what() holds UTF-8, so é becomes the two bytes C3 A9.
    EXPECT_STREQ(e.what(), "n\xC3\xA9w");
}

TEST(Exceptions, ExceptionMessageOfForeignExceptions) {
    // Accepts any std::exception. Narrow messages are converted to String.
    EXPECT_EQ(ExceptionMessage(std::runtime_error("disk full")), u"disk full");
    EXPECT_EQ(ExceptionMessage(ERangeError(u"out")), u"out");
}

} // namespace
} // namespace tesvora
