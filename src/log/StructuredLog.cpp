/*
 * Builds structured messages and hands each to the installed target's Deliver, which takes
 * ownership. The target pointer lives in an atomic that is stored with release and loaded with
 * acquire, so a thread that sees the pointer also sees the target as it was built before it was
 * installed. Add copies every value through CopyLogValue and splits the names, and checks that
 * their counts agree before anything is delivered. AddText splits the text into lines and passes
 * them to AddStrings. The method-name stack on the target is pushed by EnterMethod and popped by
 * LeaveMethod, and TMethodScope pairs the two calls for the In-method forms.
 */
#include "log/StructuredLog.h"

#include "platform/AnsiCodePage.h"
#include "util/Exceptions.h"
#include "util/StringCL.h"
#include "util/TextCompare.h"

namespace tesvora {

namespace {

// A function-local static is built on first use, so the pointer is valid even when another unit's
// static initialiser logs first.
std::atomic<TStructuredLog*>& Target() {
    static std::atomic<TStructuredLog*> target{nullptr};
    return target;
}

const String DescriptionMark = u"$_H_";

// Keeps the first 255 code units. For example, a 300-unit text loses its last 45 units and shorter
// text is returned unchanged.
String Cut255(String text) {
    if (text.size() > 255)
        text.resize(255);
    return text;
}

// The text is cut before the conversion so that a short string never receives more than 255 UTF-16
// units of input.
TVarRec ShortDescription(const String& text) {
    return TVarRec::ShortString(platform::AnsiFromUtf16(Cut255(text)));
}

// Commas are turned into semicolons first so that both separators split alike. For example,
// "Server,Database" becomes "Server;Database", and the loop takes tokens until nothing is left.
TParamNameArray SplitNames(StringView names) {
    String rest(names);
    for (Char& c : rest)
        if (c == u',')
            c = u';';
    TParamNameArray out;
    while (!rest.empty())
        out.push_back(TString::ResolveNextToken(rest, u';'));
    return out;
}

// Leaves the method on every way out of the scope.
class TMethodScope {
public:
    // The constructor pushes and the destructor pops. A throwing Add or Deliver therefore still
    // leaves the stack as it was, and because copying is deleted, a scope cannot pop twice.
    TMethodScope(TStructuredLog& target, StringView name) : FTarget(target) {
        EnterMethod(target, name);
    }
    ~TMethodScope() { LeaveMethod(FTarget); }
    TMethodScope(const TMethodScope&) = delete;
    TMethodScope& operator=(const TMethodScope&) = delete;

private:
    TStructuredLog& FTarget;
};

} // namespace

// For the stack ["Open","Read"] the result is "\"Open\";\"Read\"". An empty stack gives empty
// text.
String TStructuredLog::MethodStackText() const {
    String text;
    for (const String& name : FMethodNames) {
        if (!text.empty())
            text += u";";
        text += u"\"" + name + u"\"";
    }
    return text;
}

TStructuredLog* StructuredLog() {
    return Target().load(std::memory_order_acquire);
}

void SetStructuredLog(TStructuredLog* target) {
    Target().store(target, std::memory_order_release);
}

// Duplicates and empty names are pushed as they come, and the stack has no limit.
void EnterMethod(TStructuredLog& target, StringView name) {
    target.FMethodNames.emplace_back(name);
}

void LeaveMethod(TStructuredLog& target) {
    if (!target.FMethodNames.empty())
        target.FMethodNames.pop_back();
}

// Quotes are removed from the innermost name, so a name made only of quotes also reads as "N/A".
String CurrentMethod(const TStructuredLog& target) {
    String name = target.MethodNames().empty() ? String() : target.MethodNames().back();
    std::erase(name, u'"');
    return name.empty() ? String(u"N/A") : name;
}

// The head already ends in a space, so the nil and dangling forms carry two spaces before their
// marker. Only the successful path is cut to 255. Any exception raised while reading the class
// name, the component name or the described values gives the dangling form.
String DescribeObject(const TObject* object) {
    const String head = DescriptionMark + u"TObject = ";
    if (object == nullptr)
        return head + u" ^(NIL)";
    try {
        String text = head + object->ClassName();
        if (auto* component = dynamic_cast<const TComponent*>(object))
            text += u" (" + component->Name() + u")";
        if (auto* shown = dynamic_cast<const IDescribedText*>(object))
            text += u" (\"" + shown->DescribedText() + u"\")";
        if (auto* list = dynamic_cast<const IDescribedList*>(object))
            text += u" (capacity=" + Ascii(std::to_string(list->DescribedCapacity())) +
                    u", count=" + Ascii(std::to_string(list->DescribedCount())) + u")";
        return Cut255(std::move(text));
    } catch (...) {
        return head + u" !_DANGLING_POINTER_!";
    }
}

// A null pointer gives "$_H_Pointer =  ^(NIL)". Any other pointer is formatted with %p, so only
// the address is kept and never what it points to.
TVarRec CopyLogValue(const TVarRec& value) {
    switch (value.Kind()) {
    case TVarKind::vtPointer: {
        const void* p = value.AsPointer();
        String address = p == nullptr ? String(u"NIL") : Format(u"%p", {p});
        return ShortDescription(DescriptionMark + u"Pointer = " + u" ^(" + address + u")");
    }
    case TVarKind::vtObject:
        return ShortDescription(DescribeObject(value.AsObject()));
    default:
        return value; // owned copies already
    }
}

// Values are copied before the count check, so a mismatch throws after the copying. For example,
// names "Server,Database" with three values raise "...(Names=2,Params=3)" and nothing is
// delivered. On success the list is moved into Deliver and is not touched afterwards.
void Add(TStructuredLog& target, TLogEntryType entryType, StringView text, TParamPrintStyle style,
         std::span<const TVarRec> values, StringView names) {
    auto list = std::make_unique<TParameterList>();
    list->EntryType = entryType;
    list->Text = String(text);
    list->Style = style;
    list->ParamNameArray = SplitNames(names);
    list->ConstArray.reserve(values.size());
    for (const TVarRec& v : values)
        list->ConstArray.push_back(CopyLogValue(v));
    if (list->ParamNameArray.size() != list->ConstArray.size())
        throw ETesvoraException(
            target.ClassName(), u"Add",
            u"Number of elements mismatch in " + CurrentMethod(target) + u"." + String(text) +
                u"! (Names=" + Ascii(std::to_string(list->ParamNameArray.size())) + u",Params=" +
                Ascii(std::to_string(list->ConstArray.size())) + u")");
    target.Deliver(entryType, LogKindParameterList, std::move(list));
}

// The initializer_list's elements live until the call ends, which is long enough because Add
// copies them.
void Add(TStructuredLog& target, TLogEntryType entryType, StringView text, TParamPrintStyle style,
         std::initializer_list<TVarRec> values, StringView names) {
    Add(target, entryType, text, style, std::span<const TVarRec>(values.begin(), values.size()),
        names);
}

// The pushed name is what CurrentMethod shows in a count-mismatch error raised from this call.
void AddInMethod(TStructuredLog& target, TLogEntryType entryType, StringView methodName,
                 TParamPrintStyle style, std::span<const TVarRec> values, StringView names,
                 StringView text) {
    TMethodScope scope(target, methodName);
    Add(target, entryType, text, style, values, names);
}

// An empty span still delivers a message, one with no lines.
void AddStrings(TStructuredLog& target, TLogEntryType entryType, std::span<const String> lines) {
    auto message = std::make_unique<TStringListLog>();
    message->EntryType = entryType;
    message->StringList.assign(lines.begin(), lines.end());
    target.Deliver(entryType, LogKindStringList, std::move(message));
}

void AddText(TStructuredLog& target, TLogEntryType entryType, StringView text) {
    const TLogLines lines = SplitLines(text);
    AddStrings(target, entryType, lines);
}

void AddTextInMethod(TStructuredLog& target, TLogEntryType entryType, StringView methodName,
                     StringView text) {
    TMethodScope scope(target, methodName);
    AddText(target, entryType, text);
}

// The number is set through the writer's own lock, and nothing else on the target is touched.
void SetUserNumber(TStructuredLog& target, int32_t userNumber) {
    if (TStructuredLogWriter* writer = target.Writer())
        writer->SetUserNumber(userNumber);
}

} // namespace tesvora
