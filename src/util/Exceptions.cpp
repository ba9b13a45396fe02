/*
 * Implements the framework's exception types. Each exception keeps its UTF-16 message plus a UTF-8
 * copy for what(), and the CreateFmt factories build the message with Format before constructing
 * the exception. ETesvoraException and its broken-connection subclass build "Class.Procedure:
 * text" in FormatMessage. They hand the finished text to a protected constructor so that the
 * prefix is not added a second time.
 */
#include "util/Exceptions.h"

namespace tesvora {

// FUtf8 is initialised from FMessage after the move. This depends on FMessage being declared
// before FUtf8, so reordering the members would convert an empty string.
Exception::Exception(String message) : FMessage(std::move(message)), FUtf8(ToUtf8(FMessage)) {}

Exception Exception::CreateFmt(StringView format, std::initializer_list<TVarRec> args) {
    return Exception(Format(format, args));
}

// The conversion runs before the move, because the move empties message. If the conversion throws,
// neither field has changed.
void Exception::SetMessage(String message) {
    FUtf8 = ToUtf8(message);
    FMessage = std::move(message);
}

ETesvoraException::ETesvoraException(StringView className, StringView procName, StringView msg)
    : Exception(String(className) + u"." + String(procName) + u": " + String(msg)) {}

String ETesvoraException::FormatMessage(StringView className, StringView procName, StringView msg,
                                        std::span<const TVarRec> args) {
    return Format(String(className) + u"." + String(procName) + u": " + String(msg), args);
}

ETesvoraException ETesvoraException::CreateFmt(StringView className, StringView procName,
                                               StringView msg, std::span<const TVarRec> args) {
    // The tagged constructor takes the already prefixed, formatted text; the public three-part
    // constructor would prefix class and procedure again.
    return ETesvoraException(PreformattedTag{}, FormatMessage(className, procName, msg, args));
}

ETesvoraException ETesvoraException::CreateFmt(StringView className, StringView procName,
                                               StringView msg,
                                               std::initializer_list<TVarRec> args) {
    return CreateFmt(className, procName, msg, std::span<const TVarRec>(args.begin(), args.size()));
}

EBrokenConnectionException
EBrokenConnectionException::CreateFmt(StringView className, StringView procName, StringView msg,
                                      std::initializer_list<TVarRec> args) {
    // This repeats the base factory so that the returned object has the derived type that callers
    // catch.
    return EBrokenConnectionException(
        PreformattedTag{}, FormatMessage(className, procName, msg,
                                         std::span<const TVarRec>(args.begin(), args.size())));
}

String ExceptionMessage(const std::exception& e) {
    // A framework exception gives its UTF-16 text directly, while any other exception's what() is
    // decoded as UTF-8.
    if (auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return FromUtf8(e.what());
}

} // namespace tesvora
