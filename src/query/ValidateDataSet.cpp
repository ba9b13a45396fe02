/*
 * Keeps validation errors as rows of an in-memory client dataset whose four required columns the
 * constructor defines before opening it. ErrorAdd first asks ErrorExist, so a name, number and
 * code triple appears at most once. The accessors read whatever row is current, so they follow the
 * last Locate, Append or Delete. ErrorDeleteAll works through a temporary filter that it removes
 * again on return and on failure.
 */
#include "query/ValidateDataSet.h"

namespace tesvora {

namespace {

// Column names shared by the definitions, accessors and filter; the Locate field lists and the
// filter text spell them literally, so a rename must change those too.
constexpr StringView kDataSetName = u"DataSetName";
constexpr StringView kRecNo = u"RecNo";
constexpr StringView kErrorCode = u"ErrorCode";
constexpr StringView kFields = u"Fields";

} // namespace

TValidateDataSet::TValidateDataSet() {
    FieldDefs().Add(String(kDataSetName), ftString, 64, true);
    FieldDefs().Add(String(kRecNo), ftInteger, 0, true);
    FieldDefs().Add(String(kErrorCode), ftInteger, 0, true);
    FieldDefs().Add(String(kFields), ftString, 255, true);
    CreateDataSet();
}

String TValidateDataSet::DataSetName() const {
    return FieldByName(kDataSetName).AsString();
}

int TValidateDataSet::RecordNo() const {
    return FieldByName(kRecNo).AsInteger();
}

int TValidateDataSet::ErrorCode() const {
    return FieldByName(kErrorCode).AsInteger();
}

String TValidateDataSet::ErrorFields() const {
    return FieldByName(kFields).AsString();
}

void TValidateDataSet::ErrorAdd(StringView ADataSetName, int ARecordNo, int AErrorCode,
                                StringView AFields) {
    if (ErrorExist(ADataSetName, ARecordNo, AErrorCode))
        return;
    Append();
    FieldByName(kDataSetName).SetAsString(ADataSetName);
    FieldByName(kRecNo).SetAsInteger(ARecordNo);
    FieldByName(kErrorCode).SetAsInteger(AErrorCode);
    FieldByName(kFields).SetAsString(AFields);
    Post();
}

bool TValidateDataSet::ErrorExist(StringView ADataSetName, int ARecordNo, int AErrorCode) {
    return Locate(
        u"DataSetName;RecNo;ErrorCode",
        {Variant(String(ADataSetName)), Variant(int32_t{ARecordNo}), Variant(int32_t{AErrorCode})});
}

bool TValidateDataSet::ErrorsExist(StringView ADataSetName, int ARecordNo) {
    return Locate(u"DataSetName;RecNo",
                  {Variant(String(ADataSetName)), Variant(int32_t{ARecordNo})});
}

int TValidateDataSet::ErrorDeleteAll(StringView ADataSetName, int ARecordNo) {
    SetFiltered(false);
    // Quoted, so that a name with a quote stays a name and not filter text.
    SetFilter(u"(DataSetName=" + QuotedWith(ADataSetName, u'\'') + u") AND (RecNo=" +
              Ascii(std::to_string(ARecordNo)) + u")");
    SetFiltered(true);
    int count = 0;
    try {
        count = RecordCount();
        First();
        // The count is taken before deleting; each Delete removes the current filtered row, and
        // the loop ends once none is left: three rows for record 7 of "Guests" give count 3 and
        // three deletes.
        while (!IsEmpty())
            Delete();
    } catch (...) {
        SetFiltered(false);
        throw;
    }
    SetFiltered(false);
    return count;
}

} // namespace tesvora
