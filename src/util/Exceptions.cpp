#include "util/Exceptions.h"

namespace tesvora {

Exception::Exception(String message) : FMessage(std::move(message)), FUtf8(ToUtf8(FMessage)) {}

ETesvoraException::ETesvoraException(StringView className, StringView procName, StringView msg)
    : Exception(String(className) + u"." + String(procName) + u": " + String(msg)) {}

String ExceptionMessage(const std::exception& e) {
    if (auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return FromUtf8(e.what());
}

} // namespace tesvora
