// The hotel settings catalogue: one record per TSetting member, in member order.
//
// Setting[s] is the record of member s: its search key, kind, default, setup page and
// per-hotel flag, and the one-slot value cache of the settings access. The table is
// process-wide, lives as long as the process and is completed once, before its first use:
// translatable defaults are loaded, the order is checked, empty search keys become the
// member name without its two-letter prefix, every cache is emptied (Loaded = -1), clashing
// search keys are reported, and the computed defaults are filled in. The checks only show
// a message box (platform::ShowMessageBox); start-up always goes on.
//
// Start-up: the unit "HotelSetupKL" (place UnitPlace::HotelSetup, before the settings
// access) completes the table; any earlier access completes it then, once.
//
// Threads: completion is safe to trigger from any thread (it runs exactly once); after
// that the table is unguarded and, like the rest of the settings, used from the main
// thread.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "settings/HotelSetupKL_gen.h"
#include "settings/HotelSetupTL.h"
#include "util/Types.h"

namespace tesvora {

// The word for each kind in messages about a value of the wrong kind.
inline constexpr std::array<std::u16string_view, SettingKindCount> SettingKindName = {
    u"Unknown", u"String", u"Boolean",  u"Integer",         u"Time",
    u"Color",   u"Float",  u"DateTime", u"DateTimeYYYMMDD",
};

// The catalogue, indexed by member: Setting[hsHotelID].Default. Every access first makes
// sure the library's units have started (EnsureUnitsStarted); the catalogue's own unit,
// "HotelSetupKL", completes the table. An index outside TSetting raises ERangeError.
class TSettingTable {
public:
    TSettingRecord& operator[](TSetting s) const;
    [[nodiscard]] static constexpr std::size_t size() { return SettingCount; }
    [[nodiscard]] std::span<TSettingRecord> Records() const;
    [[nodiscard]] auto begin() const { return Records().begin(); }
    [[nodiscard]] auto end() const { return Records().end(); }
};
inline constexpr TSettingTable Setting{};

// The member's name as written in code ("hsHotelID").
[[nodiscard]] StringView SettingName(TSetting s);
// The member whose name equals the text without regard to case, if any.
[[nodiscard]] std::optional<TSetting> FindSetting(StringView memberName);
// True for settings that hold a credential (passwords, PIN and access codes): their values
// must not reach a log or a message in the clear.
[[nodiscard]] bool IsSecretSetting(TSetting s);

// Translatable defaults are resource texts: a loader installed before the catalogue's
// first use gets each one's member name and built-in text and returns the text of the
// user's language. Without a loader (or with an empty answer) the built-in text stays.
// The loader runs inside the completion and must not use the catalogue itself.
using TResourceTextLoader = std::function<String(StringView memberName, StringView builtIn)>;
void SetResourceTextLoader(TResourceTextLoader loader);

// Two members that deliberately read one stored value (the same search key).
struct TSharedSearchKey {
    TSetting First;
    TSetting Second;
};

// A catalogue to complete: the real one at start-up, or a test's. Names[i] is the member
// name of index i (SettingType values index it too); SharedSearchKeys are the clashes the
// duplicate check accepts.
struct TSettingCatalogue {
    std::span<TSettingRecord> Records;
    std::span<const StringView> Names;
    std::span<const TSharedSearchKey> SharedSearchKeys;
};

// The start-up steps that do not depend on particular members, in this order: the order
// check, the derived search keys with the emptied caches, the duplicate check.
void CompleteSettingCatalogue(const TSettingCatalogue& catalogue);

// The single steps, for tests and for CompleteSettingCatalogue.
// Shows "HotelSetupKL (<name of SettingType>) <> HotelSetupTL (<name of index>)" for every
// record whose SettingType is not its index.
void CheckSettingOrder(const TSettingCatalogue& catalogue);
// Fills every empty search key with the member name without its first two characters and
// empties every cache.
void CompleteSearchKeys(const TSettingCatalogue& catalogue);
// Shows one error message per pair of records with the same SettingType or the same
// search key (blanks around it removed, case ignored; empty keys never clash), except the
// declared shared keys.
void CheckDuplicateSettings(const TSettingCatalogue& catalogue);

namespace detail {

// Where a compiled default comes from.
enum class TDefaultSource : std::uint8_t {
    Literal,          // Default as it stands
    Translatable,     // Default is the built-in text of a resource text
    CreditCardFields, // the credit-card field list of the transaction text
    ProgramFiles,     // the Program Files folder followed by Default
};

// One record of the compiled catalogue (generated from data/settings).
struct TCompiledSetting {
    std::u16string_view Name;
    std::u16string_view SearchKey; // empty unless the key differs from the derived one
    std::u16string_view Default;
    TTabPageName Tab;
    TSettingKind Kind;
    TDefaultSource DefaultSource;
    bool PH;
    bool Secret;
};

extern const std::array<TCompiledSetting, SettingCount> CompiledSettings;
extern const std::array<TSharedSearchKey, SharedSearchKeyCount> SharedSearchKeys;

// The records as compiled, before completion, and the member names by index.
[[nodiscard]] std::vector<TSettingRecord> CompiledRecords();
[[nodiscard]] std::span<const StringView> SettingNames();

// Runs the whole start-up completion on a table built by CompiledRecords().
void InitializeSettingCatalogue(std::span<TSettingRecord> records);

// Letters folded to lower case (ASCII and Latin-1), for comparisons without regard to case.
[[nodiscard]] String FoldCase(StringView text);
// A search key as the duplicate check compares it: blanks and control characters around it
// removed, case folded.
[[nodiscard]] String FoldedKey(StringView text);

} // namespace detail

} // namespace tesvora
