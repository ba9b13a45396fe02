/*
 * Converts between 32-bit host references and native pointers, and reads or writes the host's
 * length-prefixed texts. HostPointer refuses reference 0 and HostRefOf refuses addresses above the
 * 32-bit range, so each native pointer handed out can be turned back into a HostRef. ClassName and
 * CountedText read host memory only through HostPointer.
 */
#include "export/ExportRecords.h"

#include <algorithm>
#include <cstring>

#include "platform/AnsiCodePage.h"
#include "util/Exceptions.h"

namespace tesvora {

void* HostPointer(HostRef ref) {
    if (ref == 0)
        throw Exception(u"No export object (reference 0)");
    return reinterpret_cast<void*>(static_cast<uintptr_t>(ref));
}

HostRef HostRefOf(const void* object) {
    const auto address = reinterpret_cast<uintptr_t>(object);
    if (address > UINT32_MAX)
        throw Exception(u"Host object outside the 32-bit address space");
    return static_cast<HostRef>(address);
}

std::string_view ClassName(const TFinancialExport& object) {
    const uint32_t descriptor = object.ClassDescriptor;
    // Subtracting the slot offset from a descriptor of at most 56 would wrap or give address 0,
    // which HostPointer refuses. For example, a descriptor of 56 yields 0, so such a descriptor is
    // treated as carrying no name.
    if (descriptor <= ClassNameSlotOffset)
        return {};
    uint32_t nameAddress = 0;
    std::memcpy(&nameAddress, HostPointer(descriptor - ClassNameSlotOffset), sizeof nameAddress);
    if (nameAddress == 0)
        return {};
    const auto* name = static_cast<const char*>(HostPointer(nameAddress));
    // The name is stored as a short string: its first byte is the length and the bytes after it
    // are the text.
    return std::string_view(name + 1, static_cast<uint8_t>(name[0]));
}

String ShortStringText(const uint8_t* field, size_t capacity) {
    const size_t length = std::min<size_t>(field[0], capacity);
    return platform::Utf16FromAnsi(
        std::string_view(reinterpret_cast<const char*>(field + 1), length));
}

void SetShortString(uint8_t* field, size_t capacity, StringView text) {
    std::string bytes = platform::AnsiFromUtf16(text);
    const size_t length = std::min(bytes.size(), capacity);
    field[0] = static_cast<uint8_t>(length);
    std::memcpy(field + 1, bytes.data(), length);
}

String CountedText(HostRef text, size_t maxUnits) {
    if (text == 0)
        return {};
    int32_t count = 0;
    // The count is kept in the four bytes just before the text and is taken as a number of Char
    // code units by the copy below.
    std::memcpy(&count, HostPointer(text - 4), sizeof count);
    if (count < 0)
        throw Exception(u"Text reference with a negative length");
    String out(std::min<size_t>(static_cast<size_t>(count), maxUnits), u'\0');
    std::memcpy(out.data(), HostPointer(text), out.size() * sizeof(Char));
    return out;
}

} // namespace tesvora
