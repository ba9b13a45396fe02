/*
 * Keeps field names in a vector in insertion order. Parse and Add fill it, IndexOf finds a name
 * without regard to case, Names joins the names back with ";", and indexing checks bounds.
 */
#include "dictionary/FieldName.h"

#include "dataset/DataSetText.h"
#include "util/Exceptions.h"

namespace tesvora {

// The returned reference points into the vector and becomes invalid after the next Add or Parse.
TFieldName& TFieldNames::Add(StringView fieldName) {
    TFieldName item;
    item.SetFieldName(String(fieldName));
    FItems.push_back(std::move(item));
    return FItems.back();
}

// Linear search; when a name occurs twice, the first position wins.
int TFieldNames::IndexOf(StringView fieldName) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (dbtext::SameText(FItems[i].FieldName(), fieldName))
            return static_cast<int>(i);
    return -1;
}

void TFieldNames::Parse(StringView fieldNames) {
    FItems.clear();
    for (String& name : dbtext::SplitNames(fieldNames))
        FItems.emplace_back(std::move(name));
}

String TFieldNames::Names() const {
    String out;
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (i > 0)
            out += u";";
        out += FItems[i].FieldName();
    }
    return out;
}

TFieldName& TFieldNames::operator[](int index) {
    // Delegates to the const form, so the bounds check lives in one place.
    return const_cast<TFieldName&>(static_cast<const TFieldNames&>(*this)[index]);
}

const TFieldName& TFieldNames::operator[](int index) const {
    if (index < 0 || index >= Count())
        throw ERangeError(u"List index out of bounds (" + Ascii(std::to_string(index)) + u")");
    return FItems[static_cast<size_t>(index)];
}

} // namespace tesvora
