// The members of TField that go through its dataset: the field's value lives
// in the dataset's current record. They sit apart from the rest of TField so
// that the field's own file needs nothing of the dataset but its name.
#include "dataset/DataSet.h"
#include "dataset/Field.h"

namespace tesvora {

int TField::Index() const {
    for (int i = 0; i < FDataSet.FieldCount(); ++i)
        if (&FDataSet.Fields(i) == this)
            return i;
    return -1;
}

bool TField::CanModify() const {
    return !FReadOnly && FKind != fkLookup && FKind != fkAggregate && FDataSet.CanModify();
}

Variant TField::Value() const {
    return FDataSet.GetFieldValue(*this);
}

void TField::SetValue(const Variant& value) {
    FDataSet.SetFieldValue(*this, value);
}

} // namespace tesvora
