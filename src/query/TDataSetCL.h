// TTDataSet: class-level utilities on datasets: blob copies, field look-ups,
// lists and texts made from a dataset's rows, server catalogue questions.
//
// Lists whose entries carry an integer (combo boxes and the like) are
// TValueList; plain line lists are vectors of String.
//
// CheckIfFieldExistsSQL asks the server once per field and table for the
// life of the process: the answer, negative ones included, is kept in a
// process-wide cache (main thread only, no lock). SQLObjectExists and
// CheckIfFieldExistsSQL run on a new TExtSQLQuery on the default state and
// let the server's errors pass (nothing is cached then); every name travels
// as a statement parameter.
#pragma once

#include <iosfwd>
#include <memory>
#include <set>
#include <vector>

#include "dataset/ClientDataSet.h"
#include "dictionary/ValueList.h"
#include "util/BaseCL.h"
#include "util/EnumSet.h"

namespace tesvora {

enum TSQLObjectType : uint8_t {
    sotCHECKConstraint,
    sotDEFAULTConstraint,
    sotFOREIGNKEYConstraint,
    sotLog,
    sotStoredProcedure,
    sotPRIMARYKEYConstraint,
    sotReplicationFilterStoredProcedure,
    sotSystemTable,
    sotTrigger,
    sotUserTable,
    sotUNIQUEConstraint,
    sotView,
    sotExtendedStoredProcedure
};
// The server's object type code ("C", "D", ... "X").
[[nodiscard]] StringView SQLObjectTypeCode(TSQLObjectType type);

// Special entries that list-filling operations put first.
enum TExtQueryAsStringsType : uint8_t { eqastNone, eqastEmpty, eqastDefault, eqastAll };
using TExtQueryAsStringsTypes = TEnumSet<TExtQueryAsStringsType>;

class TTDataSet : public TBaseCL {
public:
    enum TFieldExistsSQLState : uint8_t { fessNotInCache, fessAlive, fessDead };

    // The process-wide answers of CheckIfFieldExistsSQL, keyed by
    // "FIELD;TABLE" in upper case.
    class TFieldExistsSQLCache {
    public:
        [[nodiscard]] TFieldExistsSQLState Check(StringView AFieldName,
                                                 StringView ATableName) const;
        void AddField(StringView AFieldName, StringView ATableName, bool AExists);
        [[nodiscard]] int Count() const { return static_cast<int>(FCache.size()); }

    private:
        [[nodiscard]] static String Key(StringView AFieldName, StringView ATableName);
        std::vector<std::pair<String, bool>> FCache;
    };
    // The cache, made on first use.
    [[nodiscard]] static TFieldExistsSQLCache& FieldExistsSQLCache();

    // Copies the content of one blob field into another; true.
    static bool CopyBlob(TField& AFromField, TField& AToField);
    // The field's text (two bytes per UTF-16 code unit) into the stream,
    // which is then moved back to its start; false without a field.
    static bool LoadFromBlob(TField* AField, std::iostream* Stream);
    // The stream's whole content, read as such text, becomes the field's
    // value; false without a field or stream.
    static bool SaveToBlob(std::iostream* Stream, TField* AField);

    [[nodiscard]] static bool CheckIfFieldExists(StringView AFieldName, const TDataSet& ADataSet);
    [[nodiscard]] static bool CheckIfFieldDefExists(StringView AFieldName,
                                                    const TDataSet& ADataSet);

    // Adds a header line and a line per record from the current one to the
    // end (simple column types only; Booleans as True/False, other values
    // trimmed). Nothing for a closed dataset or one at its end.
    static void ToCSVFieldStrings(TDataSet& ADataSet, std::vector<String>& AStrings,
                                  StringView ASeparator);
    // From the first record, the field's texts concatenated; empty when closed.
    [[nodiscard]] static String ToString(TDataSet& ADataset, StringView AFieldName);
    // For each record, the helper row whose HelperPKFieldName equals the
    // record's FKFieldName (as integers): its HelperResultFieldName text,
    // concatenated.
    [[nodiscard]] static String ToStringByHelper(TDataSet& ADataset, TDataSet& AHelper,
                                                 StringView FKFieldName,
                                                 StringView HelperPKFieldName,
                                                 StringView HelperResultFieldName);
    // Fills AStrings with the special entries of ATypes, then a text per
    // record with the key attached (see the .cpp for the text's parts).
    static void ToStrings(TDataSet& ADataSet, StringView AKeyField, StringView AResultField,
                          TValueList& AStrings, bool FromFirst = true, bool ClearStrings = true,
                          bool ACharKey = false, StringView ASortFieldName = {},
                          StringView AResultField2 = {}, TExtQueryAsStringsTypes ATypes = {});
    // A new list filled by ToStrings with ClearStrings and nothing else.
    [[nodiscard]] static std::unique_ptr<TValueList> ToStringList(TDataSet& ADataSet,
                                                                  StringView AKeyField,
                                                                  StringView AResultField,
                                                                  bool FromFirst = true);
    // Reorders AStrings to follow the dataset's order of APointerFieldName.
    static void SortByDataset(TDataSet& ADataSet, TValueList& AStrings,
                              StringView APointerFieldName);

    [[nodiscard]] static bool SQLObjectExists(StringView AObjectName, TSQLObjectType AObjectType);
    // Filtering off, the filter text set, filtering on; then the first row
    // when ALocateFirstRow.
    static void FilterSetAndEnable(TClientDataSet& ADataSet, StringView AFilter,
                                   bool ALocateFirstRow);
    [[nodiscard]] static bool CheckIfFieldExistsSQL(StringView AFieldName, StringView ATableName);

    // The text and attached value of a special entry.
    [[nodiscard]] static TValueItem SpecialEntry(TExtQueryAsStringsType type);
};

} // namespace tesvora
