/*
 * Keeps, per T-SQL text, its translated program and one prepared SQLite statement per step, and
 * lends those statements through leases that reset them on release and hand them back or finalize
 * them. Find looks a text up or translates it, moves it to the front of the recency list and
 * evicts from the back beyond capacity. Lease and Internal prepare a slot's statement only when
 * none is kept there. An entry is shared between the cache and its live leases, so an evicted or
 * cleared entry lives until its last lease ends, and Dropped then tells Release to finalize.
 */
#include "db/driver/sqlite/SqliteStatementCache.h"

#include <sqlite3.h>

#include <cstring>

#include "db/driver/ClientText.h"

namespace tesvora {

// One entry per text, with one slot per program step (one slot for an internal text).
struct TSqliteStatementCache::TEntry {
    // Kept is the idle statement, null while lent or before the first prepare; Names and Distinct
    // are filled once, on the slot's first successful prepare.
    struct TSlot {
        sqlite3_stmt* Kept = nullptr;
        bool Named = false;
        bool Distinct = false;
        std::vector<String> Names;
    };
    TSqliteProgram Program;
    std::vector<TSlot> Slots;
    // Evicted or cleared: statements given back are finalized.
    bool Dropped = false;

    TEntry() = default;
    TEntry(const TEntry&) = delete;
    TEntry& operator=(const TEntry&) = delete;
    // Runs when the last owner lets go, the cache or the last lease.
    ~TEntry() { FinalizeKept(); }

    void FinalizeKept() noexcept {
        for (TSlot& slot : Slots) {
            if (slot.Kept)
                sqlite3_finalize(slot.Kept);
            slot.Kept = nullptr;
        }
    }
};

namespace {

// SQLite numbers markers from 1, so names[i] belongs to binding index i+1; ":id" gives "id", and
// any marker without a ':' gives an empty string.
std::vector<String> MarkerNames(sqlite3_stmt* stmt) {
    std::vector<String> names;
    const int count = sqlite3_bind_parameter_count(stmt);
    names.reserve(size_t(count));
    for (int i = 1; i <= count; ++i) {
        const char* marker = sqlite3_bind_parameter_name(stmt, i);
        names.push_back(marker && marker[0] == ':' ? FromUtf8(marker + 1) : String());
    }
    return names;
}

// Compares every pair, so {"Id", "id"} gives false; an empty or one-name list gives true.
bool DistinctWithoutCase(const std::vector<String>& names) {
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (dbdriver::SameText(names[i], names[j]))
                return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Lease

TSqliteStatementCache::TLease::TLease(TLease&& other) noexcept
    : FEntry(std::move(other.FEntry)), FSlot(other.FSlot), FHandle(other.FHandle),
      FClearBindings(other.FClearBindings) {
    // Without this the moved-from lease's destructor would reset and give back a statement it no
    // longer owns.
    other.FHandle = nullptr;
}

TSqliteStatementCache::TLease& TSqliteStatementCache::TLease::operator=(TLease&& other) noexcept {
    if (this != &other) {
        // Gives back this lease's own statement before it is overwritten.
        Release();
        FEntry = std::move(other.FEntry);
        FSlot = other.FSlot;
        FHandle = other.FHandle;
        FClearBindings = other.FClearBindings;
        other.FHandle = nullptr;
    }
    return *this;
}

const std::vector<String>& TSqliteStatementCache::TLease::ParamNames() const {
    // An empty lease (failed prepare, or after Release) still returns a valid reference.
    static const std::vector<String> none;
    return FEntry ? FEntry->Slots[FSlot].Names : none;
}

bool TSqliteStatementCache::TLease::ParamNamesDistinct() const {
    return FEntry && FEntry->Slots[FSlot].Distinct;
}

void TSqliteStatementCache::TLease::Release() noexcept {
    if (FHandle) {
        // Reset ends the statement's read of the database at once, as a
        // finalize would; the next user binds every parameter afresh.
        sqlite3_reset(FHandle);
        if (FClearBindings)
            sqlite3_clear_bindings(FHandle);
        // Only one statement fits in a slot: if another lease of the same text already gave one
        // back, or the entry was dropped, this one is finalized.
        TEntry::TSlot* slot = FEntry ? &FEntry->Slots[FSlot] : nullptr;
        if (slot && !FEntry->Dropped && !slot->Kept)
            slot->Kept = FHandle;
        else
            sqlite3_finalize(FHandle);
    }
    FHandle = nullptr;
    // The next statement lent through this object clears its bindings unless told otherwise again.
    FClearBindings = true;
    FEntry.reset();
}

// ---------------------------------------------------------------------------
// Cache

TSqliteStatementCache::TSqliteStatementCache(size_t capacity)
    : FCapacity(capacity > 0 ? capacity : 1) {}

TSqliteStatementCache::~TSqliteStatementCache() {
    Clear();
}

bool TSqliteStatementCache::TTextEqual::operator()(StringView a, StringView b) const {
    // The empty check keeps memcmp from being called with possibly null data.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Char)) == 0);
}

TSqliteStatementCache::TEntryPtr TSqliteStatementCache::Find(StringView tsql) {
    // Keys of an unordered_map keep their address across rehashing, so FLastText stays valid until
    // its entry is erased.
    if (FLastText != nullptr && TTextEqual{}(*FLastText, tsql))
        return *FLastEntry;
    if (const auto found = FEntries.find(tsql); found != FEntries.end()) {
        FOrder.splice(FOrder.begin(), FOrder, found->second.Position);
        FLastText = &found->first;
        FLastEntry = &found->second.Entry;
        return found->second.Entry;
    }
    // Translation runs before anything is inserted, so a throw leaves the cache and its counters
    // unchanged.
    auto entry = std::make_shared<TEntry>();
    entry->Program = TranslateTSql(tsql, FDateTimeColumns);
    ++FTranslations;
    entry->Slots.resize(entry->Program.Steps.size());
    FOrder.emplace_front(tsql);
    FEntries.emplace(FOrder.front(), TSlotted{entry, FOrder.begin()});
    // Eviction below can erase the entry these pointers refer to. Example: capacity 2, order B, A;
    // Find(C) gives C, B, A, and A is dropped, its idle statements finalized, its lent ones
    // finalized when their leases end.
    FLastText = nullptr;
    FLastEntry = nullptr;
    while (FEntries.size() > FCapacity) {
        const auto last = FEntries.find(FOrder.back());
        last->second.Entry->Dropped = true;
        last->second.Entry->FinalizeKept();
        FEntries.erase(last);
        FOrder.pop_back();
    }
    return entry;
}

const TSqliteProgram& TSqliteStatementCache::Program(const TEntry& entry) {
    return entry.Program;
}

// Reuses the kept statement of the slot, or prepares a new one; the length passed is in bytes,
// characters times sizeof(Char).
TSqliteStatementCache::TLease TSqliteStatementCache::LeaseSlot(sqlite3* db, const TEntryPtr& entry,
                                                               size_t slot, const String& text,
                                                               int& rc) {
    TLease lease;
    TEntry::TSlot& s = entry->Slots[slot];
    rc = SQLITE_OK;
    if (s.Kept) {
        lease.FHandle = s.Kept;
        s.Kept = nullptr;
    } else {
        rc = sqlite3_prepare16_v3(db, text.data(), int(text.size() * sizeof(Char)),
                                  SQLITE_PREPARE_PERSISTENT, &lease.FHandle, nullptr);
        ++FPrepares;
        if (rc != SQLITE_OK) {
            // Finalizing a null handle does nothing, so this holds whether or not the prepare left
            // a handle.
            sqlite3_finalize(lease.FHandle);
            lease.FHandle = nullptr;
            // The returned lease has no entry, so its Release does nothing.
            return lease;
        }
        if (!s.Named) {
            s.Names = MarkerNames(lease.FHandle);
            s.Distinct = DistinctWithoutCase(s.Names);
            s.Named = true;
        }
    }
    // The lease shares the entry, so an eviction cannot free the slot it will give back to.
    lease.FEntry = entry;
    lease.FSlot = slot;
    return lease;
}

TSqliteStatementCache::TLease TSqliteStatementCache::Lease(sqlite3* db, const TEntryPtr& entry,
                                                           size_t step, int& rc) {
    return LeaseSlot(db, entry, step, entry->Program.Steps[step].Text, rc);
}

TSqliteStatementCache::TLease TSqliteStatementCache::Internal(sqlite3* db, StringView sqliteSql,
                                                              int& rc) {
    const String text(sqliteSql);
    // operator[] inserts an empty pointer on first use; this map has no capacity and only Clear
    // empties it.
    TEntryPtr& entry = FInternal[text];
    if (!entry) {
        entry = std::make_shared<TEntry>();
        entry->Slots.resize(1);
    }
    return LeaseSlot(db, entry, 0, text, rc);
}

void TSqliteStatementCache::SetDateTimeColumns(std::vector<String> names) {
    // An equal list keeps every translation; a different one forgets them all, since translations
    // depend on it.
    if (names == FDateTimeColumns)
        return;
    Clear();
    FDateTimeColumns = std::move(names);
}

void TSqliteStatementCache::Clear() noexcept {
    for (auto& [text, slotted] : FEntries) {
        // Leases still out finalize their statements on release instead of keeping them.
        slotted.Entry->Dropped = true;
        slotted.Entry->FinalizeKept();
    }
    for (auto& [text, entry] : FInternal) {
        entry->Dropped = true;
        entry->FinalizeKept();
    }
    FEntries.clear();
    FOrder.clear();
    FInternal.clear();
    // Both pointed into FEntries, now empty.
    FLastText = nullptr;
    FLastEntry = nullptr;
}

} // namespace tesvora
