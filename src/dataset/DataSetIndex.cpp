/*
 * Binds an index definition to an open dataset's value slots and compares records by it. The
 * constructor turns each listed field into a part holding its slot and its descending and case
 * flags, and raises for an unknown field, a field without a value slot or an empty list. Compare
 * orders two records, and CompareTo measures a record against search values. Both go part by part,
 * and the first unequal part decides.
 */
#include "dataset/DataSetIndex.h"

#include <algorithm>

#include "dataset/DataSet.h"
#include "dataset/DataSetText.h"
#include "dataset/ValueCompare.h"

namespace tesvora {

namespace {

// Membership ignores case, so a field listed as "name" in DescFields still matches a field named
// "Name".
bool Listed(const std::vector<String>& names, StringView name) {
    return std::any_of(names.begin(), names.end(),
                       [name](const String& listed) { return dbtext::SameText(listed, name); });
}

} // namespace

TIndexKey::TIndexKey(const TIndexDef& def, const TDataSet& dataSet)
    : FUnique((def.Options & (ixUnique | ixPrimary)) != 0), FName(def.Name) {
    const std::vector<String> desc = dbtext::SplitNames(def.DescFields);
    const std::vector<String> caseIns = dbtext::SplitNames(def.CaseInsFields);
    for (const String& name : dbtext::SplitNames(def.Fields)) {
        const TField& field = dataSet.FieldByName(name);
        if (field.ValueSlot() < 0)
            dataSet.DatabaseError(u"Field " + dbtext::Quoted(name) +
                                  u" cannot be used in an index");
        TPart part;
        part.Slot = field.ValueSlot();
        part.FieldName = field.FieldName();
        // Options apply a flag to every part; the lists add it to single fields.
        part.Descending = (def.Options & ixDescending) != 0 || Listed(desc, name);
        part.CaseInsensitive = (def.Options & ixCaseInsensitive) != 0 || Listed(caseIns, name);
        FParts.push_back(std::move(part));
    }
    if (FParts.empty())
        dataSet.DatabaseError(u"Index " + dbtext::Quoted(def.Name) + u" has no fields");
}

int TIndexKey::Compare(const TRecord& a, const TRecord& b) const {
    for (const TPart& part : FParts) {
        // With parts Name ascending and Age descending, (Ann, 30) against (Ann, 40) ties on Name.
        // The Age order is then negated, so (Ann, 30) sorts after (Ann, 40).
        const int order =
            CompareValues(SlotValue(a, part.Slot), SlotValue(b, part.Slot), part.CaseInsensitive);
        if (order != 0)
            return part.Descending ? -order : order;
    }
    return 0;
}

int TIndexKey::CompareTo(const TRecord& record, const std::vector<const Variant*>& values,
                         bool partialLast) const {
    // Fewer values than parts compare only the leading parts, which searches by a prefix of the
    // key.
    for (size_t i = 0; i < values.size() && i < FParts.size(); ++i) {
        const TPart& part = FParts[i];
        const Variant& have = SlotValue(record, part.Slot);
        const Variant& want = *values[i];
        int order;
        const String* text = have.GetIf<String>();
        const String* prefix = want.GetIf<String>();
        // With partialLast, a longer record text is cut to the search text's length, so "Smithson"
        // against "Smith" compares equal. Shorter or equal texts, and non-text values, are
        // compared whole.
        if (partialLast && i + 1 == values.size() && text && prefix &&
            text->size() > prefix->size())
            order = CompareText(StringView(*text).substr(0, prefix->size()), *prefix,
                                part.CaseInsensitive);
        else
            order = CompareValues(have, want, part.CaseInsensitive);
        if (order != 0)
            return part.Descending ? -order : order;
    }
    return 0;
}

} // namespace tesvora
