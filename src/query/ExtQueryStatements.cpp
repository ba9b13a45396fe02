#include "query/ExtQuery.h"

#include <cstdlib>

#include "dataset/DataSetText.h"
#include "util/Format.h"

// Statement building of the table-driven query: the SELECT, UPDATE, INSERT and
// DELETE texts that CreateSQL and ExecSQLBuild make from the table definition,
// the WHERE conditions of the filter values, and the parameters that carry
// every value.

namespace tesvora {

namespace {

bool IsWordChar(Char c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
           c == u'_';
}

// A caller WHERE line that has to open the WHERE clause: its first AND (as a
// word) becomes WHERE, or WHERE is put in front.
String OpeningWhereLine(const String& line) {
    const String upper = dbtext::UpperCase(line);
    if (dbtext::Trim(upper).starts_with(u"WHERE"))
        return line;
    for (size_t pos = upper.find(u"AND"); pos != String::npos; pos = upper.find(u"AND", pos + 1)) {
        const bool startsWord = pos == 0 || !IsWordChar(upper[pos - 1]);
        const bool endsWord = pos + 3 >= upper.size() || !IsWordChar(upper[pos + 3]);
        if (startsWord && endsWord)
            return line.substr(0, pos) + u"WHERE" + line.substr(pos + 3);
    }
    return u"WHERE " + line;
}

// Where a quoted element that starts at `open` ends: just after its closing
// quote (a doubled quote inside stands for one); npos when it is not closed.
size_t QuotedEnd(StringView csv, size_t open) {
    for (size_t i = open + 1; i < csv.size(); ++i) {
        if (csv[i] != u'\'')
            continue;
        if (i + 1 < csv.size() && csv[i + 1] == u'\'') {
            ++i;
            continue;
        }
        return i + 1;
    }
    return StringView::npos;
}

// The elements of a comma-separated value list, trimmed; empty unquoted ones
// dropped.
// An element in single quotes is taken as written between them (a doubled
// quote stands for one), so it may hold commas and quotes and may be empty;
// any other element is taken literally up to the next comma.
std::vector<String> CsvElements(StringView csv) {
    std::vector<String> out;
    size_t start = 0;
    while (start <= csv.size()) {
        size_t from = start;
        while (from < csv.size() && csv[from] <= u' ')
            ++from;
        const size_t quotedEnd =
            from < csv.size() && csv[from] == u'\'' ? QuotedEnd(csv, from) : StringView::npos;
        size_t end = csv.find(u',', quotedEnd != StringView::npos ? quotedEnd : from);
        if (end == StringView::npos)
            end = csv.size();
        const String element = dbtext::Trim(csv.substr(start, end - start));
        if (quotedEnd != StringView::npos &&
            dbtext::Trim(csv.substr(quotedEnd, end - quotedEnd)).empty()) {
            out.push_back(Unquoted(csv.substr(from, quotedEnd - from), u'\''));
        } else if (!element.empty()) {
            out.push_back(element);
        }
        start = end + 1;
    }
    return out;
}

bool IsIntegerType(TFieldType type) {
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc ||
           type == ftLargeint || type == ftByte || type == ftShortint;
}

// An IN-list element in the kind of its column where it reads as one, so
// that the server compares numbers with numbers.
Variant ElementValue(const String& element, TFieldType type) {
    if (IsIntegerType(type)) {
        try {
            return Variant(Variant(element).AsInt64());
        } catch (const EConvertError&) {
        }
    }
    return Variant(element);
}

String VariantTypeName(const Variant& value) {
    switch (value.Type()) {
    case TVarType::Unassigned:
        return u"Empty";
    case TVarType::Null:
        return u"Null";
    case TVarType::Boolean:
        return u"Boolean";
    case TVarType::Integer:
        return u"Integer";
    case TVarType::Int64:
        return u"Int64";
    case TVarType::Double:
        return u"Double";
    case TVarType::Currency:
        return u"Currency";
    case TVarType::DateTime:
        return u"Date";
    case TVarType::String:
        return u"UnicodeString";
    case TVarType::Bytes:
        return u"Array Byte";
    }
    return u"Unknown";
}

bool HasParam(const std::vector<String>& lines, StringView name) {
    String text = Join(lines, u"\r\n");
    if (text.find(u':') == String::npos)
        return false;
    for (const String& p : TParams::ParseSQL(text))
        if (dbtext::SameText(p, name))
            return true;
    return false;
}

} // namespace

// --- statement building ------------------------------------------------------------

String TExtQuery::Tag(StringView operation) const {
    return u"/*" + ClassName() + u"." + String(operation) + u"*/";
}

String TExtQuery::HintText() const {
    std::vector<String> hints;
    if (FTableHintSet.Contains(sthReadCommitted)) {
        if (FTableHintSet.Contains(sthNoLock) || FTableHintSet.Contains(sthReadPast))
            hints.emplace_back(u"READPAST");
        hints.emplace_back(u"READCOMMITTED");
        if (FTableHintSet.Contains(sthRowLock))
            hints.emplace_back(u"UPDLOCK,ROWLOCK");
    } else if (FTableHintSet.Contains(sthRowLock)) {
        hints.emplace_back(u"UPDLOCK,ROWLOCK");
    } else {
        hints.emplace_back(u"NOLOCK");
    }
    return u" WITH (" + Join(hints, u",") + u") ";
}

String TExtQuery::Reference(const TAttribute& attribute) const {
    if (!attribute.FieldNamePrefix.empty())
        return attribute.FieldNamePrefix + u"." + attribute.FieldName;
    if (attribute.Original && FTableDef)
        return u"dbo." + FTableDef->TableName() + u"." + attribute.FieldName;
    return attribute.FieldName;
}

String TExtQuery::OrderByText() const {
    if (!FTableDef)
        return {};
    std::vector<const TAttribute*> sorted;
    for (const TAttribute& a : *FTableDef)
        if (a.SortNumber != 0)
            sorted.push_back(&a);
    if (sorted.empty())
        return {};
    std::stable_sort(sorted.begin(), sorted.end(), [](const TAttribute* a, const TAttribute* b) {
        return std::abs(a->SortNumber) < std::abs(b->SortNumber);
    });
    std::vector<String> refs;
    for (const TAttribute* a : sorted) {
        String ref =
            a->Original ? u"dbo." + FTableDef->TableName() + u"." + a->FieldName : a->FieldName;
        if (a->SortNumber < 0)
            ref += u" DESC";
        refs.push_back(std::move(ref));
    }
    return u"ORDER BY " + Join(refs, u",");
}

String TExtQuery::OperatorText(TOperatorInWhereSet op, StringView operand) {
    const String x(operand);
    if (op.Contains(oiwNotEquals))
        return u" <> " + x;
    if (op.Contains(oiwLIKE))
        return u" LIKE " + x;
    if (op.Contains(oiwIN))
        return u" IN (" + x + u")";
    if (op.Contains(oiwNotIN))
        return u" NOT IN (" + x + u")"; // with its blank, apart from the column
    String text;
    if (op.Contains(oiwGreaterThan))
        text = u">";
    else if (op.Contains(oiwLessThan))
        text = u"<";
    if (op.Contains(oiwEquals))
        text += u"=";
    return text + x;
}

void TExtQuery::AddConditions(std::vector<String>& lines, std::vector<TParamValue>& params,
                              int& conditions) const {
    if (FSelectMode.Contains(smNone)) {
        lines.emplace_back(u"WHERE 1=2");
        ++conditions;
        return;
    }
    if (!FSelectMode.Contains(smParam) || !FTableDef)
        return;
    for (const TAttribute& a : *FTableDef) {
        if (a.DataType == ftUnknown)
            continue;
        const bool hasValue = !a.FieldValue.IsNullOrEmpty();
        const bool hasList = a.FieldValues && !a.FieldValues->Empty();
        if (!hasValue && a.FieldNull == niwNone && !hasList)
            continue;
        const String prefix = conditions == 0 ? u"WHERE " : u"AND ";
        const String ref = Reference(a);
        const String& f = a.FieldName;

        if (hasList) {
            std::vector<String> values;
            for (const TValueItem& item : *a.FieldValues)
                values.push_back(IntText(item.Value));
            lines.push_back(prefix + ref + u" in (" + Join(values, u",") + u")");
            ++conditions;
            continue;
        }
        const TOperatorInWhereSet op = a.FieldOperator;
        const bool inList =
            op.Contains(oiwIN) ||
            (op.Contains(oiwNotIN) && !op.Contains(oiwNotEquals) && !op.Contains(oiwLIKE));
        if (hasValue && inList) {
            // Each element of the list travels as a parameter of its own, for
            // NOT IN as well: the whole list in one parameter would compare
            // the column with one text and keep every row. The condition
            // takes the usual WHERE/AND prefix; an AND as the first condition
            // would leave the statement without its WHERE.
            std::vector<String> markers;
            int n = 0;
            for (const String& element : CsvElements(a.FieldValue.AsString())) {
                String name = f + u"_IN" + IntText(++n);
                markers.push_back(u":" + name);
                params.push_back({name, ElementValue(element, a.DataType), &a});
            }
            if (markers.empty())
                markers.emplace_back(u"NULL"); // an empty list matches nothing
            lines.push_back(prefix + ref + (op.Contains(oiwIN) ? u" IN (" : u" NOT IN (") +
                            Join(markers, u",") + u")");
            ++conditions;
            continue;
        }
        if (hasValue && !HasParam(lines, f)) {
            String line;
            switch (a.FieldNull) {
            case niwNone:
                line = prefix + ref + OperatorText(op, u":" + f);
                break;
            case niwOR:
                line = prefix + u"IsNull(" + ref + u", :" + f + u") = :" + f;
                break;
            case niwNOR:
                line = prefix + u"IsNull(" + ref + u", :" + f + u") <> :" + f;
                break;
            case niwNAND:
                line = prefix + ref + u"=:" + f;
                break;
            case niwAND:
                break;
            }
            if (!line.empty()) {
                lines.push_back(std::move(line));
                ++conditions;
                params.push_back({f, a.FieldValue, &a});
            }
            continue;
        }
        const bool first = conditions == 0;
        String line;
        switch (a.FieldNull) {
        case niwOR:
            line = first ? prefix + ref + u" IS NULL" : u" OR " + ref + u" IS NULL";
            break;
        case niwNAND:
            line = first ? prefix + u" NOT " + ref + u" IS NULL" : u" AND NOT " + ref + u" IS NULL";
            break;
        case niwAND:
            line = first ? prefix + u" " + ref + u" IS NULL" : u" AND " + ref + u" IS NULL";
            break;
        case niwNone:
        case niwNOR:
            break;
        }
        if (!line.empty()) {
            lines.push_back(std::move(line));
            ++conditions;
        }
    }
}

std::vector<String> TExtQuery::StatementHead() const {
    switch (FExecSQLMode) {
    case esqlValues:
        return SQL().Lines(); // the INSERT or UPDATE that ExecSQL completed
    case esqlUpdate:
    case esqlDelete:
        // Edit and delete statements hold only their WHERE lines; a head set
        // for reading (a count, a mapping, the caller's) would run as a second
        // statement after them or replace them.
        return {};
    case esqlNone:
    case esqlInsert:
        break;
    }
    if (!FSelectSQL->Empty())
        return FSelectSQL->Lines();
    if (FExecSQLMode != esqlNone)
        return {};
    if (FTableDef)
        return {Tag(u"CreateSQL") + u" SELECT * FROM dbo." + FTableDef->TableName() + HintText()};
    return FCallerSQL;
}

void TExtQuery::CreateSQL() {
    std::vector<String> lines = StatementHead();
    std::vector<TParamValue> params;

    if (FExecSQLMode == esqlValues) {
        // The statement is complete; every value goes to its parameter.
        if (FTableDef)
            for (const TAttribute& a : *FTableDef)
                if (!a.FieldValue.IsNullOrEmpty())
                    params.push_back({a.FieldName, a.FieldValue, &a});
    } else if (FExecSQLMode == esqlUpdate && !FUpdateWhere.empty()) {
        // The condition of an update is the one Edit built.
        lines = FUpdateWhere;
    } else {
        int conditions = 0;
        AddConditions(lines, params, conditions);
        if (!FSelectMode.Contains(smNone)) {
            for (size_t i = 0; i < FWhereSQL->Lines().size(); ++i)
                lines.push_back(i == 0 && conditions == 0 ? OpeningWhereLine(FWhereSQL->Lines()[0])
                                                          : FWhereSQL->Lines()[i]);
            // UPDATE and DELETE take no ORDER BY or HAVING: SQL Server refuses
            // both in a DELETE, so the statement would fail.
            if (FExecSQLMode == esqlNone || FExecSQLMode == esqlInsert) {
                String orderBy = FCustomOrderBy ? FOrderBySQL : OrderByText();
                if (!orderBy.empty())
                    lines.push_back(std::move(orderBy));
                if (FCustomHaving && !FHavingSQL.empty())
                    lines.push_back(FHavingSQL);
            }
            if (FOptionFast > 0)
                lines.push_back(u"OPTION (FAST " + IntText(FOptionFast) + u")");
        }
    }
    FBuilding = true;
    try {
        SQL().Assign(std::move(lines));
    } catch (...) {
        FBuilding = false;
        throw;
    }
    FBuilding = false;
    ApplyParams(params);
    FSqlChanged = false;
}

void TExtQuery::ApplyParams(const std::vector<TParamValue>& params) {
    for (const TParamValue& p : params)
        if (TParam* param = Params().FindParam(p.Name))
            CreateParamSQL(*param, *p.Attribute, p.Value);
}

void TExtQuery::CreateParamSQL(TParam& param, const TAttribute& attribute, const Variant& value) {
    if (value.IsNullOrEmpty())
        return;
    if (value.Type() == TVarType::String) {
        param.SetAsString(value.AsString());
        return;
    }
    const bool decimalParam = param.DataType() == ftBCD || param.DataType() == ftFMTBcd;
    switch (attribute.DataType) {
    case ftString:
    case ftMemo:
    case ftWideString:
        param.SetAsString(value.AsString());
        return;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: {
        const int64_t n = value.AsInt64();
        if (n >= INT32_MIN && n <= INT32_MAX)
            param.SetAsInteger(static_cast<int32_t>(n));
        else
            param.SetAsLargeInt(n);
        return;
    }
    case ftByte: {
        const int32_t n = value.AsInteger();
        if (n < 0 || n > 255)
            throw ERangeError(IntText(n) + u" is not a valid value for field '" +
                              attribute.FieldName + u"'. The allowed range is 0 to 255");
        param.SetAsByte(static_cast<uint8_t>(n));
        return;
    }
    case ftBoolean:
        param.SetAsBoolean(value.AsBoolean());
        return;
    case ftFloat:
    case ftCurrency:
        if (decimalParam) {
            // The parameter keeps its decimal type and the amount stays as it
            // is: scaling a float by 10000 on the way would store it 10000
            // times too large.
            if (param.DataType() == ftBCD)
                param.SetAsBCD(value.AsCurrency());
            else
                param.SetAsFMTBCD(value.AsCurrency());
        } else if (attribute.DataType == ftFloat) {
            param.SetAsFloat(value.AsFloat());
        } else {
            param.SetAsCurrency(value.AsCurrency());
        }
        return;
    case ftBCD:
        param.SetAsBCD(value.AsCurrency());
        return;
    case ftDate:
        param.SetAsDate(value.AsDateTime());
        return;
    case ftTime:
        param.SetAsTime(value.AsDateTime());
        return;
    case ftDateTime:
        param.SetAsDateTime(value.AsDateTime());
        return;
    case ftTimeStamp:
        param.SetAsSQLTimeStamp(value.AsDateTime());
        return;
    case ftFMTBcd:
        param.SetAsFMTBCD(value.AsCurrency());
        return;
    case ftBlob:
    case ftGraphic:
        // Binary columns (pictures, documents) take their bytes as they are.
        if (value.Type() == TVarType::Bytes) {
            param.SetAsBlob(value.AsBytes());
            return;
        }
        [[fallthrough]];
    default:
        throw ETesvoraException(
            ClassName(), u"CreateParamSQL",
            Format(u": Variant Field \"%s\" Value of type \"%s\" does not match the original "
                   u"Field DataType \"%s\"",
                   {attribute.FieldName, VariantTypeName(value),
                    String(FieldTypeName(attribute.DataType))}));
    }
}

void TExtQuery::PrepareStatement() {
    if (FSqlChanged)
        CreateSQL();
    Prepare();
}

} // namespace tesvora
