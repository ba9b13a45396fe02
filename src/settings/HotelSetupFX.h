// THotelSetupFX: the queries of table HotelSetup, the stored settings.
//
// One instance, the shared setup query, holds the whole table in its client
// dataset for the life of the process: it lives in the component pool as
// the singleton "HotelSetup" on the default (read-only) state, and Shared()
// finds or makes it. Reads for all hotels are answered from that copy
// (Setting); writes (SetSetting) go to the database on the caller's state
// through a second query and are mirrored into the copy. The copy is read
// again only by ReloadShared (the cache clear) and when a write finds no row.
//
// The class also carries the setup's row lock (Lock), the hotel's system
// date (kept once read) and the setup browser's helpers (page captions, the
// report select).
//
// Ownership: the shared query belongs to the pool component; the lock query
// to this unit. Both are forgotten when destroyed (a new pool makes new
// ones).
//
// Failure: ETesvoraException with the texts below for an inactive copy and a
// failed index or locate; database errors propagate.
//
// Threads: everything here is process-wide and unguarded; main thread only.
#pragma once

#include <cstdint>

#include "dataset/ClientDataSet.h"
#include "query/HotelSetupAccess_gen.h"
#include "settings/HotelSetupTL.h"
#include "util/Types.h"

namespace tesvora {

class TDbProcess;

class THotelSetupFX : public TBaseHotelSetupFX {
public:
    // Automatic select mode; the kept system date is forgotten.
    explicit THotelSetupFX(TXState* state = nullptr);
    ~THotelSetupFX() override;

    // The browser's user group; not used by the queries here.
    int32_t FUserGroup = 0;

    // --- the shared table ------------------------------------------------------
    // The shared setup query, opened (every row of HotelSetup) when needed.
    static THotelSetupFX& Shared();
    // Reads the whole table again into the shared copy.
    static void ReloadShared();

    // The value for all hotels from this query's copy: the row's KeyValue, or
    // the default when there is no row or the value is empty. Raises
    // "THotelSetupFX.Setting: Error getting setting '<key>'\rHotelSetup-component
    // is not active!" when the copy is closed.
    [[nodiscard]] String Setting(TSetting ASetting);
    [[nodiscard]] String Setting(StringView AKey, StringView ADefault);
    // Writes the value for all hotels (and label and text) on AState: an
    // update of the row with that key, or an insert when the table has none
    // (after reading the table again); the copy follows in memory.
    void SetSetting(TSetting ASetting, StringView AKeyValue, StringView ALabelName,
                    StringView ATextValue, TXState* AState);
    void SetSetting(StringView AKey, StringView AKeyValue, StringView ALabelName,
                    StringView ATextValue, TXState* AState);

    // Moves the copy's cursor to the row with that search key (case ignored);
    // false (and no move) when there is none or the copy is closed.
    bool LocateKey(StringView AKey);
    // The HotelSetUpNumber and KeyValue of the copy's current row.
    [[nodiscard]] int32_t RowNumber();
    [[nodiscard]] String RowKeyValue();

    // --- selects ---------------------------------------------------------------------
    // Every row with a PerHotel column (false; the browser fills it in); with
    // AOnlyPublic only labelled rows of the user groups 2 to 4.
    void SelectForHotelSetupReport(bool AOnlyPublic);
    // Opens the client dataset (every row of the select), with a field per
    // column of the table.
    void OpenClient();
    // Gives the (closed) client dataset the browser's text field "PageName"
    // (25 characters), beside a field for every column of the table.
    void AddPageNameField();
    // "SELECT getdate()" with this class's tag.
    void SelectSystemDateTime();
    void LimitedSelect() {}

    // --- row lock ----------------------------------------------------------------------
    // With Active: holds the database's row lock on the setting's row on
    // State (the state of the first locking call; kept) until the next call;
    // answers whether the lock was granted. Without: releases it (true).
    static bool Lock(TXState* State, bool Active, TSetting ASetting);
    // Takes the row lock of a setting on `state` for the rest of its
    // transaction, with a query that is freed at once; what a write does
    // before it reads the old value.
    static bool LockRow(TXState* state, StringView AKey);
    // Frees the lock query (at unit shut-down, or before its state goes).
    static void FreeSetupLock();
    // The lock query's server-process trace (on the lock's state), to find
    // who holds a lock that was not granted; nothing before the first
    // locking call and after FreeSetupLock. Owned by the lock query.
    [[nodiscard]] static TDbProcess* GetSetupLockTrace();

    // --- system date ---------------------------------------------------------------
    // The hotel's business date (table SYSTEM), whole days, read once; the
    // local clock's date and time when the table has no row or cannot be
    // read.
    [[nodiscard]] static TDateTime GetSystemDate();
    // The system date plus the server's time of day.
    [[nodiscard]] static TDateTime GetSystemDateTime();
    static void ReloadSystemDate();

    // --- browser helpers -----------------------------------------------------------
    // For every row: deletes it when its page is in ADeleteTab, otherwise
    // fills "PageName" with the page's caption and "PerHotel" with the
    // setting's per-hotel flag; then orders the set by "PageName".
    static void UpdatePageName(TClientDataSet& AHotelSetupDataSet, TTabPageNameSet ADeleteTab);
    // The catalogue look-ups by the name the browser shows ("hs" + key).
    [[nodiscard]] static TTabPageName GetPageName(StringView ASearchkey);
    [[nodiscard]] static bool GetPerHotel(StringView ASearchkey);

private:
    void CheckActive(StringView operation, StringView key);
    void UseKeyIndex();
    void WriteRow(StringView AKey, StringView AKeyValue, StringView ALabelName,
                  StringView ATextValue, TXState* AState);
    void MirrorRow(StringView AKeyValue, StringView ALabelName, StringView ATextValue);
};

} // namespace tesvora
