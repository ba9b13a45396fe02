#include "query/DataSetProvider.h"

#include <cstring>

#include "dataset/DataSetText.h"
#include "db/Params.h"
#include "db/XState.h"
#include "db/driver/DbClient.h"

namespace tesvora {

namespace {

constexpr StringView kTag = u"/*TDataSetProvider.ApplyUpdates*/ ";

// An UPDATE or DELETE that touched no row: the row changed on the server
// since it was read. -1: the server does not count (NOCOUNT); nothing to
// conclude then.
void CheckRowFound(int64_t rows, TUpdateKind kind) {
    if (rows == 0 && kind != ukInsert)
        throw EDatabaseError(u"Record not found or changed by another user");
}

// Marks every change as not sent (before an apply, and after one whose
// work was not kept).
void ForgetApplied(std::vector<TProviderChange>& changes) {
    for (TProviderChange& change : changes) {
        change.Applied = false;
        change.Identity = Variant();
    }
}

TDbStatementParam Param(String name, const Variant& value, TFieldType type) {
    return {std::move(name), value.IsEmpty() ? Variant::Null() : value, DbDataTypeOf(type)};
}

} // namespace

// --- TApplyTransaction ------------------------------------------------------------

TApplyTransaction::TApplyTransaction(TXState* state, TDbClientConnection& connection)
    : FState(state), FConnection(connection) {}

TApplyTransaction::~TApplyTransaction() {
    Rollback();
}

void TApplyTransaction::Begin() {
    if (FState != nullptr) {
        if (FState->InTransaction()) {
            FState->NestedTran().BeginTran();
            FKind = TKind::SavePoint;
        } else {
            FState->BeginTrans();
            FKind = TKind::State;
        }
    } else if (!FConnection.InTransaction()) {
        FConnection.BeginTransaction();
        FKind = TKind::Connection;
    }
}

void TApplyTransaction::End(bool commit) {
    const TKind kind = FKind;
    FKind = TKind::None;
    switch (kind) {
    case TKind::State:
        commit ? FState->Commit() : FState->RollBack();
        break;
    case TKind::SavePoint:
        commit ? FState->NestedTran().Commit() : FState->NestedTran().Rollback();
        break;
    case TKind::Connection:
        commit ? FConnection.Commit() : FConnection.Rollback();
        break;
    case TKind::None:
        break;
    }
}

void TApplyTransaction::Commit() {
    End(true);
}

void TApplyTransaction::Rollback() noexcept {
    try {
        End(false);
    } catch (...) {
        // A roll-back that fails (a lost connection) has undone the work
        // anyway, and the error that led here is the one to report.
    }
}

// --- TDataSetProvider ---------------------------------------------------------------

TDataSetProvider::TDataSetProvider(TBaseQuery& dataSet) : FDataSet(dataSet) {}

TDataSetProvider::~TDataSetProvider() = default;

void TDataSetProvider::GetRecords(TFieldDefs& defs,
                                  const std::function<void(std::vector<Variant>)>& onRow) {
    // Always read afresh: a client that opens shows the server's rows now.
    if (FDataSet.Active())
        FDataSet.Close();
    FDataSet.Open();
    defs.Clear();
    FColumns.clear();
    ResetPlans();
    std::vector<const TField*> fields;
    for (int i = 0; i < FDataSet.FieldCount(); ++i) {
        const TField& field = FDataSet.Fields(i);
        if (field.FieldKind() != fkData)
            continue;
        TFieldDef& def =
            defs.Add(field.FieldName(), field.DataType(), field.Size(), field.Required());
        def.Precision = field.Precision();
        FColumns.push_back({field.FieldName(), field.DataType(), field.ProviderFlags()});
        fields.push_back(&field);
    }
    for (FDataSet.First(); !FDataSet.Eof(); FDataSet.Next()) {
        std::vector<Variant> row;
        row.reserve(fields.size());
        for (const TField* field : fields)
            row.push_back(field->Value());
        onRow(std::move(row));
    }
    // The rows live in the client from here on.
    FDataSet.Close();
}

int TDataSetProvider::AutoIncColumn() const {
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i].DataType == ftAutoInc ||
            (!FAutoIncFieldName.empty() && dbtext::SameText(FColumns[i].Name, FAutoIncFieldName)))
            return static_cast<int>(i);
    return -1;
}

bool TDataSetProvider::Writes(const TProviderColumn& column) const {
    // The server numbers an auto-increment column itself; writing it fails
    // (SQL Server) or overrides the numbering (others).
    return (column.Flags & pfInUpdate) != 0 && column.DataType != ftAutoInc &&
           !(!FAutoIncFieldName.empty() && dbtext::SameText(column.Name, FAutoIncFieldName));
}

bool TDataSetProvider::InWhere(const TProviderColumn& column, bool changed) const {
    switch (FUpdateMode) {
    case upWhereAll:
        return (column.Flags & pfInWhere) != 0;
    case upWhereChanged:
        return (column.Flags & pfInKey) != 0 || ((column.Flags & pfInWhere) != 0 && changed);
    case upWhereKeyOnly:
        return (column.Flags & pfInKey) != 0;
    }
    return false;
}

namespace {

// What the settings make of one column.
enum : uint8_t {
    kTraitWrites = 1,       // written when it has a (new) value
    kTraitWhere = 2,        // in the WHERE part when unchanged
    kTraitWhereChanged = 4, // in the WHERE part when changed
    kTraitCompare = 8       // its treatment depends on whether it changed
};

// One column's part of a change's shape.
enum : char {
    kShapeWritten = 1, // insert: has a value; modify: changed and written
    kShapeWhere = 2,   // in the WHERE part
    kShapeOldNull = 4  // its original value is NULL ("X IS NULL")
};

// Whether a modified column holds a new value: not equal and not both
// without a value. The kinds a row mostly holds are compared directly.
bool ValueChanged(const Variant& now, const Variant& old) {
    if (const auto* a = now.GetIf<int32_t>())
        if (const auto* b = old.GetIf<int32_t>())
            return *a != *b;
    if (const auto* a = now.GetIf<String>())
        if (const auto* b = old.GetIf<String>())
            // As bytes: the character-wise compare of 16-bit texts is slow.
            return a->size() != b->size() ||
                   std::memcmp(a->data(), b->data(), a->size() * sizeof(Char)) != 0;
    return !(now == old) && !(now.IsNullOrEmpty() && old.IsNullOrEmpty());
}

} // namespace

void TDataSetProvider::Shape(const TProviderChange& change, std::string& shape) const {
    const size_t count = FColumns.size();
    if (FTraits.size() != count) {
        FTraits.assign(count, 0);
        for (size_t i = 0; i < count; ++i) {
            uint8_t traits = (Writes(FColumns[i]) ? kTraitWrites : 0) |
                             (InWhere(FColumns[i], false) ? kTraitWhere : 0) |
                             (InWhere(FColumns[i], true) ? kTraitWhereChanged : 0);
            if ((traits & kTraitWrites) != 0 ||
                ((traits & kTraitWhere) != 0) != ((traits & kTraitWhereChanged) != 0))
                traits |= kTraitCompare;
            FTraits[i] = traits;
        }
    }
    shape.resize(count + 1);
    shape[0] = static_cast<char>('0' + change.Kind);
    if (change.Kind == ukInsert) {
        const std::vector<Variant>& now = change.New();
        for (size_t i = 0; i < count; ++i)
            shape[i + 1] = static_cast<char>(
                'a' +
                ((FTraits[i] & kTraitWrites) != 0 && !now[i].IsNullOrEmpty() ? kShapeWritten : 0));
        return;
    }
    const std::vector<Variant>& old = change.Old();
    const std::vector<Variant>* now = change.Kind == ukModify ? &change.New() : nullptr;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t traits = FTraits[i];
        // Only a column whose treatment depends on it is compared.
        const bool changed = now != nullptr && (traits & kTraitCompare) != 0 &&
                             (change.MayDiffer & ColumnBit(i)) != 0 &&
                             ValueChanged((*now)[i], old[i]);
        char code = changed && (traits & kTraitWrites) != 0 ? kShapeWritten : 0;
        if ((traits & (changed ? kTraitWhereChanged : kTraitWhere)) != 0)
            code |= old[i].IsNullOrEmpty() ? kShapeWhere | kShapeOldNull : kShapeWhere;
        shape[i + 1] = static_cast<char>('a' + code);
    }
}

void TDataSetProvider::AddWhere(const std::string& shape, TPlan& plan) const {
    bool first = true;
    for (size_t i = 0; i < FColumns.size(); ++i) {
        const char code = static_cast<char>(shape[i + 1] - 'a');
        if ((code & kShapeWhere) == 0)
            continue;
        const TProviderColumn& column = FColumns[i];
        plan.Sql += first ? u" WHERE " : u" AND ";
        first = false;
        if ((code & kShapeOldNull) != 0) {
            plan.Sql += column.Name + u" IS NULL";
        } else {
            plan.Sql += column.Name + u"=:OLD_" + column.Name;
            plan.Params.push_back({u"OLD_" + column.Name, i, true});
        }
    }
    // Without a key every row of the table would match: refuse.
    if (first)
        throw EDatabaseError(u"Unable to find record. No key specified");
}

TDataSetProvider::TPlan TDataSetProvider::MakePlan(const std::string& shape) const {
    TPlan plan;
    const String table = u"dbo." + FUpdateTableName;
    const auto kind = static_cast<TUpdateKind>(shape[0] - '0');
    auto written = [&shape](size_t i) { return ((shape[i + 1] - 'a') & kShapeWritten) != 0; };
    switch (kind) {
    case ukInsert: {
        String columns, markers;
        for (size_t i = 0; i < FColumns.size(); ++i) {
            if (!written(i))
                continue;
            if (!columns.empty()) {
                columns += u",";
                markers += u",";
            }
            columns += FColumns[i].Name;
            markers += u":" + FColumns[i].Name;
            plan.Params.push_back({FColumns[i].Name, i, false});
        }
        plan.Sql = String(kTag) + (columns.empty() ? u"INSERT INTO " + table + u" DEFAULT VALUES"
                                                   : u"INSERT INTO " + table + u" (" + columns +
                                                         u") VALUES (" + markers + u")");
        break;
    }
    case ukModify: {
        String set;
        for (size_t i = 0; i < FColumns.size(); ++i) {
            if (!written(i))
                continue;
            set += (set.empty() ? u"" : u",") + FColumns[i].Name + u"=:" + FColumns[i].Name;
            plan.Params.push_back({FColumns[i].Name, i, false});
        }
        if (set.empty())
            return {}; // nothing that the server keeps has changed
        plan.Sql = String(kTag) + u"UPDATE " + table + u" SET " + set;
        AddWhere(shape, plan);
        break;
    }
    case ukDelete:
        plan.Sql = String(kTag) + u"DELETE FROM " + table;
        AddWhere(shape, plan);
        break;
    }
    return plan;
}

bool TDataSetProvider::Fits(const TProviderChange& change) const {
    const size_t count = FColumns.size();
    return (change.Kind == ukDelete || change.New().size() >= count) &&
           (change.Kind == ukInsert || change.Old().size() >= count);
}

TDataSetProvider::TPlan& TDataSetProvider::PlanOf(const TProviderChange& change) const {
    if (!Fits(change))
        throw EDatabaseError(Name() + u": The change does not match the provider's columns");
    Shape(change, FShape);
    // Changes mostly come in runs of one shape: the last plan is tried first.
    if (FLastPlan != nullptr && FShape == FLastPlan->first)
        return FLastPlan->second;
    auto found = FPlans.find(FShape);
    if (found == FPlans.end()) {
        TPlan plan = MakePlan(FShape);
        plan.Bound.reserve(plan.Params.size());
        for (const TPlan::TParam& p : plan.Params)
            plan.Bound.push_back(
                {p.Name, Variant::Null(), DbDataTypeOf(FColumns[p.Column].DataType)});
        // Shapes are few in practice; a bound keeps an odd caller from
        // growing the map without end.
        constexpr size_t kMaxPlans = 64;
        if (FPlans.size() >= kMaxPlans) {
            FPlans.clear();
            FLastPlan = nullptr;
        }
        found = FPlans.emplace(FShape, std::move(plan)).first;
    }
    FLastPlan = &*found;
    return found->second;
}

TDataSetProvider::TStatement TDataSetProvider::Statement(const TProviderChange& change) const {
    const TPlan& plan = PlanOf(change);
    TStatement out;
    out.Sql = plan.Sql;
    out.Params.reserve(plan.Params.size());
    for (const TPlan::TParam& p : plan.Params)
        out.Params.push_back(Param(p.Name, p.Of(change), FColumns[p.Column].DataType));
    return out;
}

void TDataSetProvider::ResetPlans() {
    FPlans.clear();
    FLastPlan = nullptr;
    FTraits.clear();
}

TDbClientConnection& TDataSetProvider::Connection() const {
    TDbClientConnection* connection = FDataSet.SQLConnection();
    if (connection == nullptr)
        throw EDatabaseError(Name() + u": The query " + FDataSet.Name() +
                             u" has no connection to apply changes on");
    return *connection;
}

void TDataSetProvider::ApplyOne(TProviderChange& change) {
    if (FBeforeUpdateRecord)
        FBeforeUpdateRecord(change);
    TPlan& plan = PlanOf(change);
    if (plan.Sql.empty())
        return;
    // The values go into the plan's own parameter list: the same names and
    // types as Statement() gives, without a list per change.
    for (size_t i = 0; i < plan.Params.size(); ++i)
        plan.Params[i].Put(change, plan.Bound[i].Value);
    TDbClientConnection& connection = Connection();
    CheckRowFound(connection.Execute(plan.Sql, plan.Bound), change.Kind);
    if (change.Kind == ukInsert && AutoIncColumn() >= 0)
        change.Identity = connection.QueryValue(String(kTag) + u"SELECT @@Identity");
}

void TDataSetProvider::SendRun(std::vector<TProviderChange>& changes, size_t first, size_t& sent) {
    sent = 0;
    TProviderChange& head = changes[first];
    // One at a time where something happens between the statements: the
    // caller's handler, the identity read back after an insert.
    if (FBeforeUpdateRecord || (head.Kind == ukInsert && AutoIncColumn() >= 0)) {
        ApplyOne(head);
        head.Applied = true;
        sent = 1;
        return;
    }
    const TPlan& plan = PlanOf(head);
    if (plan.Sql.empty()) {
        head.Applied = true;
        sent = 1;
        return;
    }
    // The changes after it of the same shape go in the same run (their
    // shape is compared, not looked up: a new plan could drop this one).
    const std::string shape = FShape;
    size_t end = first + 1;
    for (; end < changes.size() && end - first < kRunLength && Fits(changes[end]); ++end) {
        Shape(changes[end], FShape);
        if (FShape != shape)
            break;
    }
    // The values of the run's rows, one block; each slot keeps the room of
    // its last text.
    const size_t width = plan.Params.size();
    FRunValues.resize((end - first) * width);
    for (size_t c = first; c < end; ++c)
        for (size_t i = 0; i < width; ++i)
            plan.Params[i].Put(changes[c], FRunValues[(c - first) * width + i]);
    try {
        Connection().ExecuteRows(plan.Sql, plan.Bound, FRunValues, end - first, FRunCounts);
    } catch (...) {
        // The rows before the failed one went through.
        for (; sent < FRunCounts.size(); ++sent)
            changes[first + sent].Applied = true;
        throw;
    }
    for (const int64_t rows : FRunCounts) {
        CheckRowFound(rows, head.Kind);
        changes[first + sent++].Applied = true;
    }
}

int TDataSetProvider::ApplyUpdates(std::vector<TProviderChange>& changes, int maxErrors,
                                   const TReconcileErrorEvent& onReconcileError) {
    ForgetApplied(changes);
    if (changes.empty())
        return 0;
    if (FReadOnly)
        throw EDatabaseError(Name() + u": Cannot apply changes through a read-only provider");
    if (FUpdateTableName.empty())
        throw EDatabaseError(Name() + u": No table to apply changes to");

    std::vector<TReconcileError> errors;
    TApplyTransaction transaction(FDataSet.GetState(), Connection());
    transaction.Begin();
    for (size_t i = 0; i < changes.size();) {
        size_t sent = 0;
        try {
            SendRun(changes, i, sent);
            i += sent;
        } catch (const std::exception& e) {
            const size_t failed = i + sent;
            const auto* client = dynamic_cast<const EDbClientError*>(&e);
            errors.push_back({ExceptionMessage(e), client != nullptr ? client->NativeCode() : 0,
                              changes[failed].Kind, static_cast<int>(failed)});
            i = failed + 1;
            if (maxErrors >= 0 && static_cast<int>(errors.size()) > maxErrors)
                break;
        }
    }
    const bool keep = maxErrors < 0 || static_cast<int>(errors.size()) <= maxErrors;
    if (keep) {
        try {
            transaction.Commit();
        } catch (...) {
            ForgetApplied(changes);
            throw;
        }
    } else {
        transaction.Rollback();
        ForgetApplied(changes);
    }
    if (onReconcileError)
        for (const TReconcileError& error : errors)
            if (onReconcileError(error) == raAbort)
                break;
    return static_cast<int>(errors.size());
}

} // namespace tesvora
