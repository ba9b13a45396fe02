// The framework's exception types.
//
// Every error that the framework raises derives from Exception, whose message
// is UTF-16 like all texts of the system; what() gives it as UTF-8 for the
// console and tests. ETesvoraException carries "Class.Procedure: text".
//
// Messages can be built with Format (util/Format.h): Exception::CreateFmt and
// the CreateFmt of the framework's own classes fill a format text with a
// typed argument list; a malformed format raises EConvertError instead.
#pragma once

#include <exception>
#include <initializer_list>
#include <span>
#include <string>

#include "util/Format.h"
#include "util/Types.h"

namespace tesvora {

class Exception : public std::exception {
public:
    explicit Exception(String message);
    // Message = Format(format, args).
    [[nodiscard]] static Exception CreateFmt(StringView format,
                                             std::initializer_list<TVarRec> args);

    [[nodiscard]] const String& Message() const noexcept { return FMessage; }
    // Replaces the message, as a handler does before raising the error again
    // with its own context.
    void SetMessage(String message);
    [[nodiscard]] const char* what() const noexcept override { return FUtf8.c_str(); }

private:
    String FMessage;
    std::string FUtf8;
};

// A text that cannot be converted to the value asked for (dates, numbers),
// and a format text that does not fit its arguments.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A value or index outside the range that an operation accepts.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// A file or folder operation that the operating system refused; the message
// is the system's description of the failure.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

class ETesvoraException : public Exception {
public:
    // Message "AClassName.ProcName: Msg".
    ETesvoraException(StringView className, StringView procName, StringView msg);

    // Message = Format(AClassName + "." + ProcName + ": " + Msg, args). The
    // names are part of the format text, so a "%" in them is a format sign.
    [[nodiscard]] static ETesvoraException CreateFmt(StringView className, StringView procName,
                                                     StringView msg,
                                                     std::initializer_list<TVarRec> args);
    [[nodiscard]] static ETesvoraException CreateFmt(StringView className, StringView procName,
                                                     StringView msg, std::span<const TVarRec> args);

protected:
    struct PreformattedTag {};
    ETesvoraException(PreformattedTag, String message) : Exception(std::move(message)) {}
    [[nodiscard]] static String FormatMessage(StringView className, StringView procName,
                                              StringView msg, std::span<const TVarRec> args);
};

// A database connection found broken (failed commit, reconnect refused,
// connection lost during a statement). Callers catch it to tell a lost
// connection from other database errors.
class EBrokenConnectionException : public ETesvoraException {
public:
    using ETesvoraException::ETesvoraException;

    [[nodiscard]] static EBrokenConnectionException CreateFmt(StringView className,
                                                              StringView procName, StringView msg,
                                                              std::initializer_list<TVarRec> args);
};

// The message of any exception, for log lines: Exception's own text, the
// UTF-8 what() of a standard exception, or a fixed text for anything else.
String ExceptionMessage(const std::exception& e);

} // namespace tesvora
