// Structured diagnostic messages for a log target that the host installs.
//
// A message is either a parameter list (named, typed values with a text and
// a print style) or a block of text lines, tagged with an entry type; the
// target fills the user number, GUID and method name as it likes. The
// operations below build a message and hand it to the target's Deliver,
// which takes it over.
//
// StructuredLog() is the process-wide target, none until a host calls
// SetStructuredLog; the library itself installs none. Callers test it and
// skip logging without a target:
//
//     if (TStructuredLog* log = StructuredLog())
//         Add(*log, TLogEntryType::letInfo, u"Connected", TParamPrintStyle::ppsBasic,
//             {server, database}, u"Server,Database");
//
// Values are copied so that the message stays valid after the caller's
// variables are gone. A pointer or an object is not kept but described, as
// a short string starting with "$_H_": "$_H_Pointer =  ^(0012FF00)",
// "$_H_TObject = TXState (NightAudit)"; see DescribeObject.
//
// Failure: Add raises ETesvoraException "<target class>.Add: Number of
// elements mismatch in <current method>.<text>! (Names=<n>,Params=<m>)" when
// names and values differ in number; nothing is delivered then. Whatever
// Deliver raises reaches the caller; the In-method forms leave the method
// stack as they found it.
//
// Threads: only the writer's user number is guarded (by the writer's lock).
// The method stack and Deliver carry no synchronisation; a target used from
// several threads makes Deliver safe itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "util/Component.h"
#include "util/Format.h"
#include "util/Types.h"

namespace tesvora {

enum class TLogEntryType : uint8_t { letNone, letInfo, letDebug, letWarning, letError };
// The requested print layout of a parameter list; its meaning is the
// target's.
enum class TParamPrintStyle : uint8_t { ppsBasic, ppsBasic2, ppsExtended };

using TParamNameArray = std::vector<String>;
using TLogLines = std::vector<String>;

// Kinds passed to Deliver.
inline constexpr int LogKindStringList = 1024;
inline constexpr int LogKindParameterList = 1025;

// Label tables for a target that prints messages.
inline constexpr const char16_t* EntryTypeLabels[] = {u"", u"Info.: ", u"Debug: ", u"Warn.:",
                                                      u"Error: "};
inline constexpr const char16_t* BooleanTexts[] = {u"False", u"True"};
inline constexpr const char16_t* VarKindNames[] = {
    u"vtInteger",    u"vtBoolean",    u"vtChar",         u"vtExtended", u"vtString",
    u"vtPointer",    u"vtPChar",      u"vtObject",       u"vtClass",    u"vtWideChar",
    u"vtPWideChar",  u"vtAnsiString", u"vtCurrency",     u"vtVariant",  u"vtInterface",
    u"vtWideString", u"vtInt64",      u"vtUnicodeString"};

class TLogMessage : public TObject {
public:
    TLogEntryType EntryType = TLogEntryType::letNone;
    int32_t UserNumber = 0;
    String GUID;
    String MethodName;
};

class TParameterList : public TLogMessage {
public:
    String Text;
    TParamPrintStyle Style = TParamPrintStyle::ppsBasic;
    TParamNameArray ParamNameArray;
    TConstArray ConstArray; // owned copies, one per name
};

class TStringListLog : public TLogMessage {
public:
    TLogLines StringList;
};

// The writer part of a target: the current user number under a lock.
class TStructuredLogWriter {
public:
    void SetUserNumber(int32_t userNumber) {
        std::lock_guard lock(FLock);
        FUserNumber = userNumber;
    }
    [[nodiscard]] int32_t UserNumber() const {
        std::lock_guard lock(FLock);
        return FUserNumber;
    }

private:
    mutable std::mutex FLock;
    int32_t FUserNumber = 0;
};

// The log target a host provides.
class TStructuredLog : public TObject {
public:
    TStructuredLog() = default;
    TStructuredLog(const TStructuredLog&) = delete;
    TStructuredLog& operator=(const TStructuredLog&) = delete;

    // Takes over the message; kind is LogKindStringList or
    // LogKindParameterList.
    virtual void Deliver(TLogEntryType entryType, int kind,
                         std::unique_ptr<TLogMessage> message) = 0;
    // The writer part, or nullptr for a target without one.
    virtual TStructuredLogWriter* Writer() { return nullptr; }

    // The method-name stack, innermost last. Kept as names rather than as
    // the ";"-joined text: a name with a ";" in it would be cut apart by the
    // text's leave and current-method rules and leave a garbled stack.
    [[nodiscard]] const std::vector<String>& MethodNames() const { return FMethodNames; }
    // The stack as text: each name in double quotes, joined by ";".
    [[nodiscard]] String MethodStackText() const;

private:
    friend void EnterMethod(TStructuredLog&, StringView);
    friend void LeaveMethod(TStructuredLog&);
    std::vector<String> FMethodNames;
};

// Objects that show a text (edit boxes, buttons) or hold a list implement
// these to be described in log values.
class IDescribedText {
public:
    virtual ~IDescribedText() = default;
    [[nodiscard]] virtual String DescribedText() const = 0;
};
class IDescribedList {
public:
    virtual ~IDescribedList() = default;
    [[nodiscard]] virtual int DescribedCapacity() const = 0;
    [[nodiscard]] virtual int DescribedCount() const = 0;
};

[[nodiscard]] TStructuredLog* StructuredLog();
// Installs a target (nullptr removes it). The host keeps it alive while it
// is installed.
void SetStructuredLog(TStructuredLog* target);

void EnterMethod(TStructuredLog& target, StringView name);
// Nothing for an empty stack.
void LeaveMethod(TStructuredLog& target);
// The innermost name without double quotes; "N/A" when there is none.
[[nodiscard]] String CurrentMethod(const TStructuredLog& target);

// Names are separated by "," or ";": "a;b" gives two names, "a;" one, ";a"
// an empty name and a.
void Add(TStructuredLog& target, TLogEntryType entryType, StringView text, TParamPrintStyle style,
         std::span<const TVarRec> values, StringView names);
void Add(TStructuredLog& target, TLogEntryType entryType, StringView text, TParamPrintStyle style,
         std::initializer_list<TVarRec> values, StringView names);
void AddInMethod(TStructuredLog& target, TLogEntryType entryType, StringView methodName,
                 TParamPrintStyle style, std::span<const TVarRec> values, StringView names,
                 StringView text);
void AddStrings(TStructuredLog& target, TLogEntryType entryType, std::span<const String> lines);
// Splits at CR LF, LF or CR; a final line break adds no empty line.
void AddText(TStructuredLog& target, TLogEntryType entryType, StringView text);
void AddTextInMethod(TStructuredLog& target, TLogEntryType entryType, StringView methodName,
                     StringView text);
// Sets the writer's user number under its lock; nothing without a writer.
void SetUserNumber(TStructuredLog& target, int32_t userNumber);

// The copy of one value as a message keeps it: pointers and objects become
// their description, everything else an owned copy of the same kind.
[[nodiscard]] TVarRec CopyLogValue(const TVarRec& value);
// "$_H_TObject = " + class name, then " (<name>)" for a component,
// " (\"<text>\")" for a described text, " (capacity=<c>, count=<n>)" for a
// described list; "$_H_TObject =  ^(NIL)" for none; "$_H_TObject =
// !_DANGLING_POINTER_!" when reading the object fails. Cut to 255
// characters.
[[nodiscard]] String DescribeObject(const TObject* object);

} // namespace tesvora
