// Nested rows linked to their master rows: the link's declaration, the
// rows read with the master, the link values of a new nested row, and the
// server's keys of new master rows written into their nested inserts.
#include "query/NestedLink.h"

#include <algorithm>
#include <unordered_map>

#include "dataset/DataSetText.h"
#include "dictionary/TesvoraDef.h"
#include "query/BasicClient.h"
#include "query/ExtQuery.h"

namespace tesvora {

namespace {

std::optional<TNestedLink> LinkOfAttribute(const TAttribute& a) {
    if (a.DataType != ftDataSet || a.KeyNames.empty())
        return std::nullopt;
    TNestedLink link;
    link.FieldName = a.FieldName;
    link.MasterFields = dbtext::SplitNames(a.KeyNames);
    link.DetailFields = dbtext::SplitNames(a.FKeyNames);
    link.TableName = a.FTableName;
    link.Attribute = &a;
    if (link.MasterFields.empty() || link.MasterFields.size() != link.DetailFields.size())
        throw Exception(u"Nested field '" + a.FieldName + u"': KeyNames '" + a.KeyNames +
                        u"' and FKeyNames '" + a.FKeyNames + u"' do not pair up");
    return link;
}

// The position of each name in `defs`; Exception naming the missing one.
std::vector<int> NestedLinkColumns(const TFieldDefs& defs, const std::vector<String>& names,
                                   const TNestedLink& link) {
    std::vector<int> columns;
    for (const String& name : names) {
        columns.push_back(defs.IndexOf(name));
        if (columns.back() < 0)
            throw Exception(u"Nested field '" + link.FieldName + u"': link column '" + name +
                            u"' is not a column of its rows");
    }
    return columns;
}

} // namespace

std::optional<TNestedLink> NestedLinkOf(const TTableDef& def, StringView fieldName) {
    for (const TAttribute& a : def)
        if (dbtext::SameText(a.FieldName, fieldName))
            return LinkOfAttribute(a);
    return std::nullopt;
}

std::vector<TNestedLink> NestedLinks(const TTableDef& def) {
    std::vector<TNestedLink> links;
    for (const TAttribute& a : def)
        if (std::optional<TNestedLink> link = LinkOfAttribute(a))
            links.push_back(std::move(*link));
    return links;
}

// --- rows read with the master ------------------------------------------------------

void TBasicClient::InternalOpen() {
    TDataSetFieldClient::InternalOpen();
    // Only a master that reads its own rows reads its nested rows: a
    // detail's rows (nested ones included) come from its master.
    if (Master() == nullptr && FProvider != nullptr)
        ReadNestedRows();
}

TBasicClient* TBasicClient::BoundDetail(StringView fieldName) const {
    for (TClientDataSet* detail : Details())
        if (dbtext::SameText(detail->DataSetFieldName(), fieldName))
            if (auto* client = dynamic_cast<TBasicClient*>(detail))
                return client;
    return nullptr;
}

TExtQuery* TBasicClient::NestedSourceQuery(const TNestedLink& link) const {
    // The detail query that shows the rows knows them best; else the query
    // the declaration names.
    if (const TBasicClient* detail = BoundDetail(link.FieldName))
        if (TExtQuery* query = detail->OwnerQuery(); query && query->TableDef())
            return query;
    if (auto* query = dynamic_cast<TExtQuery*>(link.Attribute->BasicTab))
        if (query->TableDef() != nullptr)
            return query;
    return nullptr;
}

void TBasicClient::ReadNestedRows() {
    const TExtQuery* query = OwnerQuery();
    if (query == nullptr || query->TableDef() == nullptr)
        return;
    for (const TNestedLink& link : NestedLinks(*query->TableDef()))
        ReadNestedRows(*query, link);
}

void TBasicClient::ReadNestedRows(const TExtQuery& query, const TNestedLink& link) {
    // Read as the detail query reads (its head and hints), else from the
    // hotel schema's table.
    TExtQuery* source = NestedSourceQuery(link);
    const TTableDef* def =
        source != nullptr ? source->TableDef() : GlobalDatabaseDef().TableByName(link.TableName);
    if (def == nullptr)
        throw Exception(ClassName() + u".Open: No table definition for the rows of nested field '" +
                        link.FieldName + u"' (table '" + link.TableName + u"')");
    for (const String& name : link.DetailFields)
        if (def->Exist(name) < 0)
            throw Exception(u"Nested field '" + link.FieldName + u"': link column '" + name +
                            u"' is not a column of its rows");
    // The master rows' key values, each column as an IN list.
    const std::vector<int> masterColumns = NestedLinkColumns(FieldDefs(), link.MasterFields, link);
    std::vector<String> lists(masterColumns.size());
    bool any = false;
    for (const auto& record : Records()) {
        for (size_t k = 0; k < masterColumns.size(); ++k) {
            const Variant& value = SlotValue(*record, masterColumns[k]);
            if (value.IsNullOrEmpty())
                continue;
            lists[k] += (lists[k].empty() ? u"" : u",") + QuotedWith(value.AsString(), u'\'');
            any = true;
        }
    }
    if (!any)
        return;
    TExtQuery reader(query.GetState());
    if (query.GetState() == nullptr && query.SQLConnection() != nullptr)
        reader.SetSQLConnection(query.SQLConnection());
    reader.SetTableDef(def);
    if (source != nullptr) {
        reader.SelectSQL().Assign(source->SelectSQL());
        reader.SetTableHintSet(source->TableHintSet());
    }
    for (size_t k = 0; k < lists.size(); ++k) {
        reader.TableDef()->SetValues(link.DetailFields[k], Variant(lists[k]));
        reader.TableDef()->SetOperatorExt(link.DetailFields[k], TOperatorInWhereSet{oiwIN});
    }
    reader.Open();
    // The rows in the order of the detail's columns, as the detail will
    // show them; without a detail, as the server gives them.
    TBasicClient* detail = BoundDetail(link.FieldName);
    TFieldDefs defs;
    if (detail != nullptr && !detail->FieldDefs().Empty()) {
        for (const TFieldDef& d : detail->FieldDefs())
            defs.Add(d);
    } else {
        const TDataSet& shape = detail != nullptr && detail->FieldCount() > 0
                                    ? static_cast<const TDataSet&>(*detail)
                                    : static_cast<const TDataSet&>(reader);
        for (int i = 0; i < shape.FieldCount(); ++i) {
            const TField& f = shape.Fields(i);
            if (f.FieldKind() == fkData && f.DataType() != ftDataSet)
                defs.Add(f.FieldName(), f.DataType(), f.Size(), f.Required()).Precision =
                    f.Precision();
        }
    }
    std::vector<const TField*> sources, targets;
    for (const TFieldDef& d : defs) {
        sources.push_back(reader.FindField(d.Name));
        targets.push_back(detail != nullptr ? detail->FindField(d.Name) : nullptr);
    }
    std::vector<std::vector<Variant>> rows;
    for (reader.First(); !reader.Eof(); reader.Next()) {
        std::vector<Variant> row;
        row.reserve(sources.size());
        for (size_t i = 0; i < sources.size(); ++i) {
            const Variant value = sources[i] != nullptr ? sources[i]->Value() : Variant::Null();
            row.push_back(targets[i] != nullptr && targets[i]->FieldKind() == fkData
                              ? targets[i]->Convert(value)
                              : value);
        }
        rows.push_back(std::move(row));
    }
    reader.Close();
    // A detail left open over a refresh shows the rows read now: it holds
    // no changes (a refresh refuses them) and its rows belong to the master
    // rows that went.
    TBasicClient* shown = detail;
    const bool reopen = shown != nullptr && shown->Active();
    if (reopen)
        shown->Close();
    LoadNestedRows(link.FieldName, defs, link.MasterFields, link.DetailFields, std::move(rows));
    if (reopen)
        shown->Open();
}

// --- a new nested row ---------------------------------------------------------------

void TBasicClient::FillNestedLink() {
    auto* master = dynamic_cast<TBasicClient*>(Master());
    const TExtQuery* query = master != nullptr ? master->OwnerQuery() : nullptr;
    if (query == nullptr || query->TableDef() == nullptr)
        return;
    const std::optional<TNestedLink> link = NestedLinkOf(*query->TableDef(), DataSetFieldName());
    if (!link)
        return;
    // The master row is stored by now (an insert under it posts it first);
    // a new master row's key is the client's until the apply.
    for (size_t k = 0; k < link->MasterFields.size(); ++k)
        if (TField* field = FindField(link->DetailFields[k]))
            field->SetValue(master->FieldByName(link->MasterFields[k]).Value());
}

// --- the apply ------------------------------------------------------------------------

void TBasicClient::LinkNestedBatch(TApplyBatch& nested, const TApplyBatch& master) const {
    const TExtQuery* query = OwnerQuery();
    if (query == nullptr || query->TableDef() == nullptr)
        return;
    const std::optional<TNestedLink> link = NestedLinkOf(*query->TableDef(), nested.FieldName);
    if (!link)
        return;
    // The keys the server numbered for the master rows inserted by this
    // apply; the other key values are the master rows' own.
    std::unordered_map<TChangeId, const Variant*> identities;
    for (size_t i = 0; i < master.Changes.size(); ++i)
        if (master.Changes[i].Kind == ukInsert && master.Changes[i].Applied &&
            !master.Changes[i].Identity.IsNullOrEmpty())
            identities.emplace(master.Ids[i], &master.Changes[i].Identity);
    const int autoInc = FProvider->AutoIncColumn();
    const int autoIncSlot =
        autoInc >= 0 ? FieldDefs().IndexOf(FProvider->Columns()[static_cast<size_t>(autoInc)].Name)
                     : -1;
    const std::vector<int> masterSlots = NestedLinkColumns(FieldDefs(), link->MasterFields, *link);
    const std::vector<int> rowSlots =
        NestedLinkColumns(nested.Rows->FieldDefs(), link->DetailFields, *link);
    std::vector<int> columns;
    const std::vector<TProviderColumn>& provided = nested.Provider->Columns();
    for (const String& name : link->DetailFields) {
        const auto found = std::find_if(provided.begin(), provided.end(), [&name](const auto& c) {
            return dbtext::SameText(c.Name, name);
        });
        if (found == provided.end())
            throw Exception(u"Nested field '" + link->FieldName + u"': link column '" + name +
                            u"' is not written by its provider");
        columns.push_back(static_cast<int>(found - provided.begin()));
    }
    nested.LinkValues.assign(nested.Changes.size(), {});
    for (size_t i = 0; i < nested.Changes.size(); ++i) {
        TProviderChange& change = nested.Changes[i];
        if (change.Kind != ukInsert)
            continue;
        const TRecord* row = nested.Rows->FindRow(nested.Ids[i]);
        const TRecord* masterRow = row != nullptr ? FindRow(row->Parent) : nullptr;
        if (masterRow == nullptr)
            continue;
        const auto identity = identities.find(masterRow->Id);
        if (change.LentNew != nullptr) {
            change.NewValues = *change.LentNew;
            change.LentNew = nullptr;
        }
        for (size_t k = 0; k < masterSlots.size(); ++k) {
            const Variant value = masterSlots[k] == autoIncSlot && identity != identities.end()
                                      ? *identity->second
                                      : SlotValue(*masterRow, masterSlots[k]);
            change.NewValues[static_cast<size_t>(columns[k])] = value;
            nested.LinkValues[i].emplace_back(rowSlots[k], value);
        }
    }
}

} // namespace tesvora
