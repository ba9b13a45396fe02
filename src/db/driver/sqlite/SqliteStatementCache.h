// The prepared statements of one embedded connection, kept between calls.
//
// The framework sends the same texts again and again: an apply sends one
// UPDATE per changed row, the settings layer the same SELECT per setting.
// Each distinct T-SQL text is translated once; each SQLite statement of its
// translation is prepared once and reset after every use, with its
// bindings cleared when they hold copies of texts or blobs (numbers and
// NULLs are overwritten by the next user, who binds every marker). Beyond
// the capacity the least recently used text is dropped and its statements
// finalized. A schema change needs nothing here: SQLite prepares a kept
// statement again by itself when the schema it was made for has changed,
// and the translation depends on the text only.
//
// A statement is lent for one execution or for the life of one cursor
// (TLease). While it is lent, a second user of the same text gets a fresh
// statement of its own, finalized when that lease ends.
//
// Ownership: one cache per connection. Clear() must run before the
// connection's database handle closes: it finalizes every kept statement;
// a statement lent at that moment is finalized when its lease ends, so
// leases must end before the handle closes (the connection closes its
// cursors first). Thread use: the connection's thread only.
// Failure: Find raises what the translation raises (nothing is kept then);
// Lease answers SQLite's result code of the prepare.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/driver/sqlite/SqliteTranslator.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tesvora {

class TSqliteStatementCache {
public:
    static constexpr size_t kDefaultCapacity = 128;

    struct TEntry;
    using TEntryPtr = std::shared_ptr<TEntry>;

    // One statement of an entry, lent until Release or destruction.
    class TLease {
    public:
        TLease() = default;
        TLease(TLease&& other) noexcept;
        TLease& operator=(TLease&& other) noexcept;
        TLease(const TLease&) = delete;
        TLease& operator=(const TLease&) = delete;
        ~TLease() { Release(); }

        [[nodiscard]] sqlite3_stmt* Handle() const { return FHandle; }
        // The names of the statement's parameter markers, in binding order,
        // without the leading ':' (empty for a marker of another form).
        [[nodiscard]] const std::vector<String>& ParamNames() const;
        // Whether those names differ from each other also without regard
        // to case (a caller's list in the same order then binds by place).
        [[nodiscard]] bool ParamNamesDistinct() const;
        // The binder's word that only numbers and NULLs were bound: the
        // bindings then stay until the next user overwrites them.
        void OnlyNumbersBound() const { FClearBindings = false; }
        // Resets the statement and clears its bindings (see above), then
        // keeps it for the next user or finalizes it (see the header
        // comment).
        void Release() noexcept;

    private:
        friend class TSqliteStatementCache;
        TEntryPtr FEntry;
        size_t FSlot = 0;
        sqlite3_stmt* FHandle = nullptr;
        mutable bool FClearBindings = true;
    };

    explicit TSqliteStatementCache(size_t capacity = kDefaultCapacity);
    ~TSqliteStatementCache();
    TSqliteStatementCache(const TSqliteStatementCache&) = delete;
    TSqliteStatementCache& operator=(const TSqliteStatementCache&) = delete;

    // The entry of a T-SQL text, translated on its first use.
    [[nodiscard]] TEntryPtr Find(StringView tsql);
    [[nodiscard]] static const TSqliteProgram& Program(const TEntry& entry);
    // The statement of step `step` (a Sql step) of `entry`. On a failed
    // prepare the lease is empty and `rc` holds SQLite's code.
    [[nodiscard]] TLease Lease(sqlite3* db, const TEntryPtr& entry, size_t step, int& rc);
    // A statement in SQLite's own language that the driver runs for itself
    // (fixed texts of the driver; kept without bound, never dropped).
    [[nodiscard]] TLease Internal(sqlite3* db, StringView sqliteSql, int& rc);
    // Finalizes every kept statement and forgets every text.
    void Clear() noexcept;
    // The names of the database's date-time columns, which the translation
    // compares by value (TranslateTSql); a change forgets every text.
    void SetDateTimeColumns(std::vector<String> names);

    [[nodiscard]] size_t Size() const { return FEntries.size(); }
    [[nodiscard]] size_t Capacity() const { return FCapacity; }
    // Counters since construction, for tests and measurements.
    [[nodiscard]] uint64_t Translations() const { return FTranslations; }
    [[nodiscard]] uint64_t Prepares() const { return FPrepares; }

private:
    using TOrder = std::list<String>;
    struct TSlotted {
        TEntryPtr Entry;
        TOrder::iterator Position;
    };
    // Looked up by the caller's text without a copy of it.
    struct TTextHash {
        using is_transparent = void;
        size_t operator()(StringView text) const { return std::hash<StringView>{}(text); }
    };
    // Compares as bytes (the character-wise compare of 16-bit texts is slow).
    struct TTextEqual {
        using is_transparent = void;
        bool operator()(StringView a, StringView b) const;
    };
    TLease LeaseSlot(sqlite3* db, const TEntryPtr& entry, size_t slot, const String& text, int& rc);

    size_t FCapacity;
    TOrder FOrder; // most recently used first
    std::unordered_map<String, TSlotted, TTextHash, TTextEqual> FEntries;
    std::unordered_map<String, TEntryPtr> FInternal;
    // The text found last (it heads FOrder): a caller that sends the same
    // text again, an apply's UPDATE per row, finds it without hashing.
    const String* FLastText = nullptr;
    TEntryPtr* FLastEntry = nullptr;
    std::vector<String> FDateTimeColumns;
    uint64_t FTranslations = 0;
    uint64_t FPrepares = 0;
};

} // namespace tesvora
