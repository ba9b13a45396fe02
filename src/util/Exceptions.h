// The framework's exception types.
//
// Every error that the framework raises derives from Exception, whose message
// is UTF-16 like all texts of the system; what() gives it as UTF-8 for the
// console and tests. ETesvoraException carries "Class.Procedure: text".
#pragma once

#include <exception>
#include <string>

#include "util/Types.h"

namespace tesvora {

class Exception : public std::exception {
public:
    explicit Exception(String message);
    [[nodiscard]] const String& Message() const noexcept { return FMessage; }
    [[nodiscard]] const char* what() const noexcept override { return FUtf8.c_str(); }

private:
    String FMessage;
    std::string FUtf8;
};

// A text that cannot be converted to the value asked for (dates, numbers).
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

protected:
    struct PreformattedTag {};
    ETesvoraException(PreformattedTag, String message) : Exception(std::move(message)) {}
};

// A database connection found broken (failed commit, reconnect refused,
// connection lost during a statement). Callers catch it to tell a lost
// connection from other database errors.
class EBrokenConnectionException : public ETesvoraException {
public:
    using ETesvoraException::ETesvoraException;
};

// The message of any exception, for log lines: Exception's own text, the
// UTF-8 what() of a standard exception, or a fixed text for anything else.
String ExceptionMessage(const std::exception& e);

} // namespace tesvora
