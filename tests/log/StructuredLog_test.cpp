/*
 * Tests the structured log through a recording target that turns each delivered message into one
 * text line in Lines and also keeps the message in Messages, so a test can check both the rendered
 * text and the typed values. The Add, text and method-stack calls take the target by reference.
 * SetStructuredLog and StructuredLog work on one global target, which the first test sets back to
 * null before it ends. CopyLogValue turns pointers and objects into short ANSI text, and
 * SetUserNumber reaches the target's writer only when Writer returns one.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "log/StructuredLog.h"
#include "platform/AnsiCodePage.h"
#include "util/Exceptions.h"

namespace tesvora {
namespace {

// A target that renders every delivered message as one line.
class TRecordingLog : public TStructuredLog {
public:
    // Called once per message that gets through. The line starts with the kind number and the
    // entry-type label, and the rest depends on the message class: a parameter list adds its text
    // and name=value pairs, a string list adds each line in brackets, and any other class adds
    // nothing.
    void Deliver(TLogEntryType entryType, int kind, std::unique_ptr<TLogMessage> message) override {
        // Throws before anything is recorded, so a failed delivery leaves Lines and Messages
        // unchanged; the unwind test needs this exception to pass out of the calling Add function.
        if (FailDelivery)
            throw std::runtime_error("target full");
        String line = Ascii(std::to_string(kind)) + u" " +
                      EntryTypeLabels[static_cast<int>(entryType)] + u"|";
        if (auto* list = dynamic_cast<TParameterList*>(message.get())) {
            line += list->Text + u"|";
            // Names and values are walked with the same index. Add has already refused lists whose
            // counts differ, so i stays in range of both arrays.
            for (size_t i = 0; i < list->ParamNameArray.size(); ++i)
                line += list->ParamNameArray[i] + u"=" + Render(list->ConstArray[i]) + u";";
        } else if (auto* lines = dynamic_cast<TStringListLog*>(message.get())) {
            for (const String& l : lines->StringList)
                line += u"[" + l + u"]";
        }
        Lines += line + u"\n";
        // The message is kept after rendering, so tests can inspect the entry type, the style and
        // the copied values it carried.
        Messages.push_back(std::move(message));
    }
    // Returning null gives a target without a writer, and SetUserNumber must then do nothing.
    TStructuredLogWriter* Writer() override { return WithWriter ? &FWriter : nullptr; }

    // Picks a format by value kind. Whole numbers use %d (12), floating and currency values use %g
    // (Currency::FromUnits(2, 5000) comes out as 2.5), and booleans use BooleanTexts. Any other
    // kind is written as kind name, colon and text when TryText succeeds (vtUnicodeString:Sales),
    // otherwise as the bare kind name.
    static String Render(const TVarRec& v) {
        String text;
        if (v.Kind() == TVarKind::vtInteger || v.Kind() == TVarKind::vtInt64)
            return Format(u"%d", {v});
        if (v.Kind() == TVarKind::vtExtended || v.Kind() == TVarKind::vtCurrency)
            return Format(u"%g", {v});
        if (v.Kind() == TVarKind::vtBoolean)
            return BooleanTexts[v.AsBoolean() ? 1 : 0];
        if (v.TryText(text))
            return String(VarKindNames[static_cast<int>(v.Kind())]) + u":" + text;
        return VarKindNames[static_cast<int>(v.Kind())];
    }

    // Every rendered line, each ending in a newline; tests compare the whole accumulated text.
    String Lines;
    std::vector<std::unique_ptr<TLogMessage>> Messages;
    // The user-number test clears this so that Writer returns null.
    bool WithWriter = true;
    // Set by the unwind test to make Deliver throw.
    bool FailDelivery = false;
    // The writer that Writer hands out; SetUserNumber changes its user number.
    TStructuredLogWriter FWriter;
};

class StructuredLogTest : public ::testing::Test {
protected:
    // A new recording target for each test, so Lines and Messages always start empty.
    TRecordingLog FLog;
};

// The global target stays null until it is set, and setting it to null removes it again.
TEST_F(StructuredLogTest, NoTargetUntilTheHostInstallsOne) {
    EXPECT_EQ(StructuredLog(), nullptr);
    SetStructuredLog(&FLog);
    EXPECT_EQ(StructuredLog(), &FLog);
    SetStructuredLog(nullptr);
    EXPECT_EQ(StructuredLog(), nullptr);
}

// Parameter lists arrive with kind 1025 and keep the entry type and style they were added with.
// The 64-bit value 1 << 33 renders as 8589934592, so it is not narrowed.
TEST_F(StructuredLogTest, AddDeliversNamedTypedValues) {
    Add(FLog, TLogEntryType::letInfo, u"Login", TParamPrintStyle::ppsBasic, {12, u"Sales"},
        u"UserId,DepartmentId");
    Add(FLog, TLogEntryType::letWarning, u"t", TParamPrintStyle::ppsExtended,
        {true, Currency::FromUnits(2, 5000), int64_t{1} << 33}, u"a;b;c");
    // The Info label ends in a space and the Warn label does not, so the two lines differ in
    // spacing after the colon.
    EXPECT_EQ(FLog.Lines, u"1025 Info.: |Login|UserId=12;DepartmentId=vtUnicodeString:Sales;\n"
                          u"1025 Warn.:|t|a=True;b=2.5;c=8589934592;\n");
    auto* list = dynamic_cast<TParameterList*>(FLog.Messages[1].get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->EntryType, TLogEntryType::letWarning);
    EXPECT_EQ(list->Style, TParamPrintStyle::ppsExtended);
}

// Names may be split by ',' or ';' in any mix. A trailing separator adds no name, a leading
// separator adds an empty name, and an empty name string with no values gives no pairs.
TEST_F(StructuredLogTest, NameSplitting) {
    struct TCase {
        const char16_t* Names;
        TConstArray Values;
        const char16_t* Expected;
    };
    const TCase cases[] = {
        {u"a;", {1}, u"a=1;"},
        {u";a", {1, 2}, u"=1;a=2;"},
        {u"a,b;c", {1, 2, 3}, u"a=1;b=2;c=3;"},
        {u"", {}, u""},
    };
    for (const TCase& c : cases) {
        // Lines is cleared for each case so that each check sees exactly one line; Messages keeps
        // growing.
        FLog.Lines.clear();
        Add(FLog, TLogEntryType::letNone, u"", TParamPrintStyle::ppsBasic, c.Values, c.Names);
        EXPECT_EQ(FLog.Lines, u"1025 ||" + String(c.Expected) + u"\n") << ToUtf8(c.Names);
    }
}

// A count mismatch throws from Add before anything is delivered. The message names the target
// class, the current method (N/A when the stack is empty), the text and both counts, here 3 names
// against 2 values.
TEST_F(StructuredLogTest, MismatchRaisesAndDeliversNothing) {
    try {
        Add(FLog, TLogEntryType::letError, u"Error Calling SP", TParamPrintStyle::ppsBasic,
            {u"GetNextNumber", 1}, u"ProcName;TranCount;E");
        FAIL() << "no error";
    } catch (const ETesvoraException& e) {
        EXPECT_EQ(e.Message(), u"TRecordingLog.Add: Number of elements mismatch in "
                               u"N/A.Error Calling SP! (Names=3,Params=2)");
    }
    EXPECT_TRUE(FLog.Messages.empty());
}

// Method names form a stack that allows repeats. MethodStackText quotes each entry and joins the
// entries with ';' from the bottom up, and CurrentMethod is the top entry or N/A.
TEST_F(StructuredLogTest, MethodNameStack) {
    EXPECT_EQ(CurrentMethod(FLog), u"N/A");
    EnterMethod(FLog, u"A");
    EnterMethod(FLog, u"B");
    EnterMethod(FLog, u"A");
    EXPECT_EQ(FLog.MethodStackText(), u"\"A\";\"B\";\"A\"");
    EXPECT_EQ(CurrentMethod(FLog), u"A");
    LeaveMethod(FLog);
    EXPECT_EQ(FLog.MethodStackText(), u"\"A\";\"B\"");
    EXPECT_EQ(CurrentMethod(FLog), u"B");
    LeaveMethod(FLog);
    LeaveMethod(FLog);
    // Leaving an empty stack does nothing and raises no error.
    LeaveMethod(FLog); // empty already
    EXPECT_EQ(FLog.MethodStackText(), u"");
    // An empty name is pushed but reported as N/A.
    EnterMethod(FLog, u"");
    EXPECT_EQ(CurrentMethod(FLog), u"N/A");
}

// AddInMethod pushes its method name for the length of the call and pops it both on return and on
// an exception. The mismatch text shows Text.Method (TXState.Get.Lookup), not the outer method.
TEST_F(StructuredLogTest, MismatchNamesTheCurrentMethodAndInMethodFormsUnwind) {
    EnterMethod(FLog, u"Outer");
    const TConstArray one = {1};
    try {
        AddInMethod(FLog, TLogEntryType::letError, u"TXState.Get", TParamPrintStyle::ppsBasic, one,
                    u"a,b", u"Lookup");
        FAIL();
    } catch (const ETesvoraException& e) {
        EXPECT_EQ(e.Message(), u"TRecordingLog.Add: Number of elements mismatch in "
                               u"TXState.Get.Lookup! (Names=2,Params=1)");
    }
    EXPECT_EQ(FLog.MethodStackText(), u"\"Outer\"");

    // A delivery failure must unwind the stack too: the runtime_error escapes AddTextInMethod, and
    // Outer is on top again afterwards.
    FLog.FailDelivery = true;
    EXPECT_THROW(AddTextInMethod(FLog, TLogEntryType::letInfo, u"M", u"x"), std::runtime_error);
    EXPECT_EQ(FLog.MethodStackText(), u"\"Outer\"");
}

// Text is split at CR LF, at LF and at a lone CR. A final line break adds no empty line, an inner
// empty line is kept ([a][][b]), and empty text gives a message with no lines. Text and string
// lists arrive with kind 1024.
TEST_F(StructuredLogTest, TextIsSplitIntoLines) {
    AddText(FLog, TLogEntryType::letDebug, u"one\r\ntwo\nthree\rfour\r\n");
    AddText(FLog, TLogEntryType::letDebug, u"a\n\nb");
    AddText(FLog, TLogEntryType::letDebug, u"");
    const String lines[] = {u"x", u"y"};
    AddStrings(FLog, TLogEntryType::letInfo, lines);
    EXPECT_EQ(FLog.Lines, u"1024 Debug: |[one][two][three][four]\n"
                          u"1024 Debug: |[a][][b]\n"
                          u"1024 Debug: |\n"
                          u"1024 Info.: |[x][y]\n");
}

// Each of these four classes leads CopyLogValue to a different description: name only, name with
// described text, capacity and count, or a failed read.
class TNamedThing : public TComponent {
public:
    using TComponent::TComponent;
};
class TEditBox : public TComponent, public IDescribedText {
public:
    using TComponent::TComponent;
    String DescribedText() const override { return u"hello"; }
};
class TItems : public TObject, public IDescribedList {
public:
    int DescribedCapacity() const override { return 16; }
    int DescribedCount() const override { return 3; }
};
class TBroken : public TObject, public IDescribedText {
public:
    // Throws whenever asked; CopyLogValue reports such an object as a dangling pointer instead of
    // letting the exception escape.
    String DescribedText() const override { throw std::runtime_error("freed"); }
};

// Each value is copied as '$_H_', its type, ' = ', then either ^(hex) or ^(NIL) for pointers, or
// the class name with the component name in brackets, the described text in quotes, or the
// capacity and count.
TEST_F(StructuredLogTest, PointersAndObjectsAreDescribed) {
    TNamedThing component(u"NightAudit");
    TEditBox edit(u"Edit1");
    TItems items;
    TBroken broken;
    const void* address = reinterpret_cast<const void*>(uintptr_t{0x12FF00});
    // Addresses print as zero-padded upper-case hex of pointer width: 8 digits on 32-bit builds
    // and 16 on 64-bit builds.
    const String hex = sizeof(void*) == 4 ? u"0012FF00" : u"000000000012FF00";
    struct TCase {
        TVarRec Value;
        String Expected;
    };
    const TCase cases[] = {
        {address, u"$_H_Pointer =  ^(" + hex + u")"},
        {nullptr, u"$_H_Pointer =  ^(NIL)"},
        {static_cast<const TObject*>(nullptr), u"$_H_TObject =  ^(NIL)"},
        {&component, u"$_H_TObject = TNamedThing (NightAudit)"},
        {&edit, u"$_H_TObject = TEditBox (Edit1) (\"hello\")"},
        {&items, u"$_H_TObject = TItems (capacity=16, count=3)"},
        {&broken, u"$_H_TObject =  !_DANGLING_POINTER_!"},
    };
    for (const TCase& c : cases) {
        TVarRec copy = CopyLogValue(c.Value);
        ASSERT_EQ(copy.Kind(), TVarKind::vtString);
        // The short string holds ANSI bytes, so it is widened through the code page before it is
        // compared.
        EXPECT_EQ(platform::Utf16FromAnsi(copy.AsShortString()), c.Expected);
    }
}

// Descriptions are cut to 255 characters, the most a short string holds, so a 300-character name
// gives exactly 255.
TEST_F(StructuredLogTest, LongDescriptionsAreCut) {
    TNamedThing component(String(300, u'N'));
    EXPECT_EQ(CopyLogValue(&component).AsShortString().size(), 255u);
}

// Add copies string and character values into the message, so they can still be read after server
// and database go out of scope.
TEST_F(StructuredLogTest, CopiedValuesOutliveTheCaller) {
    {
        String server = u"SQL01";
        AnsiString database = "Hotel";
        Add(FLog, TLogEntryType::letInfo, u"", TParamPrintStyle::ppsBasic,
            {server, database, TVarRec::ShortString("sh"), 'c', u'w'}, u"s,d,h,c,w");
    }
    auto* list = dynamic_cast<TParameterList*>(FLog.Messages[0].get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ConstArray[0].AsUnicodeString(), u"SQL01");
    EXPECT_EQ(list->ConstArray[1].AsAnsiString(), "Hotel");
    EXPECT_EQ(list->ConstArray[2].AsShortString(), "sh");
    EXPECT_EQ(list->ConstArray[3].AsChar(), 'c');
    EXPECT_EQ(list->ConstArray[4].AsWideChar(), u'w');
}

// The other thread writes through SetUserNumber while this thread reads the same writer. After the
// join, the last write, 999, is the value that remains.
TEST_F(StructuredLogTest, UserNumberGoesToTheWriterUnderItsLock) {
    SetUserNumber(FLog, 17);
    EXPECT_EQ(FLog.FWriter.UserNumber(), 17);

    std::thread other([&] {
        for (int i = 0; i < 1000; ++i)
            SetUserNumber(FLog, i);
    });
    for (int i = 0; i < 1000; ++i)
        (void)FLog.FWriter.UserNumber();
    other.join();
    EXPECT_EQ(FLog.FWriter.UserNumber(), 999);

    // Without a writer the call has no effect, so FWriter still holds 999.
    FLog.WithWriter = false;
    SetUserNumber(FLog, 5); // a target without a writer: nothing to set
    EXPECT_EQ(FLog.FWriter.UserNumber(), 999);
}

} // namespace
} // namespace tesvora
