/*
 * Builds the process-wide settings table once and answers lookups on it by member, by name and by
 * secret flag. CompiledRecords copies the compiled data into a vector. InitializeSettingCatalogue
 * then completes that vector in a fixed order: translatable defaults, the order check, the derived
 * search keys with emptied caches, the duplicate check, and the computed defaults.
 * CompletedRecords holds the result in a function-local static, so the first caller runs the
 * completion. That caller is either the unit's Initialization or StartedRecords, the path every
 * table access takes after EnsureUnitsStarted.
 */
#include "settings/HotelSetupKL.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/Folders.h"
#include "platform/UserInterface.h"
#include "util/Exceptions.h"
#include "util/UnitController.h"

namespace tesvora {

namespace {

// The fields of the credit-card transaction text, in the order the terminal reports them.
constexpr std::array<std::u16string_view, 7> CreditCardTextFields = {
    u"CardTypeText", u"CardNo",   u"ExpireDate",        u"ResearchNo",
    u"AuthStatus",   u"AuthCode", u"AccountCreditText",
};

// One loader instance is shared by SetResourceTextLoader and ApplyTranslatableDefaults; it stays
// an empty std::function until a loader is set.
TResourceTextLoader& ResourceTextLoader() {
    static TResourceTextLoader loader;
    return loader;
}

// Joins the field names in brackets separated by single spaces, giving "[CardTypeText] [CardNo]
// [ExpireDate] [ResearchNo] [AuthStatus] [AuthCode] [AccountCreditText]"; the blank is added only
// before the second and later fields.
String CreditCardFieldList() {
    String text;
    for (std::u16string_view field : CreditCardTextFields) {
        if (!text.empty())
            text += u' ';
        text += u'[';
        text += field;
        text += u']';
    }
    return text;
}

// Falls back to a generated name when a SettingType value lies beyond the names, so the order
// message can still be built: index 7 with six names gives "TSetting(7)".
String NameOf(const TSettingCatalogue& catalogue, std::size_t index) {
    if (index < catalogue.Names.size())
        return String(catalogue.Names[index]);
    return u"TSetting(" + Ascii(std::to_string(index)) + u")";
}

// The declared pairs match in either order, so a pair declared as (4, 9) also exempts the found
// pair (9, 4).
bool IsSharedPair(const TSettingCatalogue& catalogue, std::size_t a, std::size_t b) {
    return std::any_of(catalogue.SharedSearchKeys.begin(), catalogue.SharedSearchKeys.end(),
                       [&](const TSharedSearchKey& k) {
                           const auto first = static_cast<std::size_t>(k.First);
                           const auto second = static_cast<std::size_t>(k.Second);
                           return (first == a && second == b) || (first == b && second == a);
                       });
}

// Records the index pairs (i < j) among records that share a group value.
template <typename Key>
void CollectPairs(const std::map<Key, std::vector<std::size_t>>& groups,
                  std::vector<std::pair<std::size_t, std::size_t>>& pairs) {
    // Members are pushed in ascending index order by the caller, so every pair comes out with
    // first < second; a group {2, 5, 9} yields (2,5), (2,9) and (5,9).
    for (const auto& [key, members] : groups)
        for (std::size_t x = 0; x < members.size(); ++x)
            for (std::size_t y = x + 1; y < members.size(); ++y)
                pairs.emplace_back(members[x], members[y]);
}

// Indexes CompiledSettings by record position, so the records must be laid out like the compiled
// table and be no longer than it.
void ApplyTranslatableDefaults(std::span<TSettingRecord> records) {
    const TResourceTextLoader& loader = ResourceTextLoader();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const detail::TCompiledSetting& compiled = detail::CompiledSettings[i];
        // Without a loader, every record keeps the compiled default that CompiledRecords copied
        // in.
        if (compiled.DefaultSource != detail::TDefaultSource::Translatable || !loader)
            continue;
        // An empty answer is treated as "no translation", so a translated default can never be
        // empty.
        String text = loader(compiled.Name, compiled.Default);
        if (!text.empty())
            records[i].Default = std::move(text);
    }
}

// Runs last in InitializeSettingCatalogue and overwrites Default, so these values replace whatever
// the compiled or translated step left.
void ApplyComputedDefaults(std::span<TSettingRecord> records) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        const detail::TCompiledSetting& compiled = detail::CompiledSettings[i];
        switch (compiled.DefaultSource) {
        case detail::TDefaultSource::CreditCardFields:
            records[i].Default = CreditCardFieldList();
            break;
        case detail::TDefaultSource::ProgramFiles:
            // The compiled Default is a relative tail here; CompiledRecords left Default empty for
            // these records until this point.
            records[i].Default = platform::ProgramFilesFolder() + String(compiled.Default);
            break;
        default:
            break;
        }
    }
}

// The completed table. The function-local static makes the completion run exactly once,
// whether the unit start-up or an early access gets there first.
std::vector<TSettingRecord>& CompletedRecords() {
    static std::vector<TSettingRecord> records = [] {
        std::vector<TSettingRecord> r = detail::CompiledRecords();
        // The completion works on the local copy, and only the completed table becomes the static.
        detail::InitializeSettingCatalogue(r);
        return r;
    }();
    return records;
}

// The catalogue completes in the library's start-up, in its place before the settings
// access. It has nothing to undo at shut-down: the table lives as long as the process.
class TUnitController {
public:
    // Touching CompletedRecords is enough: its first call runs the completion, and any later call
    // only returns the table.
    static void Initialization() { (void)CompletedRecords(); }
};

const TUnitRegistration Registration{{u"HotelSetupKL", UnitPlace::HotelSetup,
                                      &TUnitController::Initialization, nullptr, std::nullopt,
                                      std::nullopt}};

// Starts the library's units first, so the completion normally happens in the unit's place in
// start-up rather than on whichever access comes first.
std::vector<TSettingRecord>& StartedRecords() {
    EnsureUnitsStarted();
    return CompletedRecords();
}

// Keys are the case-folded member names taken from the compiled data, so this lookup never starts
// the units or completes the table. emplace keeps the first index if two names fold alike.
const std::unordered_map<String, TSetting>& SettingsByFoldedName() {
    static const std::unordered_map<String, TSetting> byName = [] {
        std::unordered_map<String, TSetting> map;
        map.reserve(SettingCount);
        for (std::size_t i = 0; i < SettingCount; ++i)
            map.emplace(detail::FoldCase(detail::CompiledSettings[i].Name),
                        static_cast<TSetting>(i));
        return map;
    }();
    return byName;
}

} // namespace

// Rejects values outside the enumeration before indexing, then goes through StartedRecords so the
// table is started and completed.
TSettingRecord& TSettingTable::operator[](TSetting s) const {
    if (static_cast<std::size_t>(s) >= SettingCount)
        throw ERangeError(u"Setting: " + Ascii(std::to_string(static_cast<unsigned>(s))) +
                          u" is not a member of TSetting");
    return StartedRecords()[s];
}

std::span<TSettingRecord> TSettingTable::Records() const {
    return StartedRecords();
}

// Reads the compiled name directly, so naming a member never triggers start-up.
StringView SettingName(TSetting s) {
    if (static_cast<std::size_t>(s) >= SettingCount)
        throw ERangeError(u"SettingName: " + Ascii(std::to_string(static_cast<unsigned>(s))) +
                          u" is not a member of TSetting");
    return detail::CompiledSettings[s].Name;
}

// Both sides are folded, so "HSHOTELID" and "hshotelid" both find the member whose compiled name
// folds to "hshotelid".
std::optional<TSetting> FindSetting(StringView memberName) {
    const auto& byName = SettingsByFoldedName();
    auto it = byName.find(detail::FoldCase(memberName));
    if (it == byName.end())
        return std::nullopt;
    return it->second;
}

// An out-of-range value gives false here, not ERangeError.
bool IsSecretSetting(TSetting s) {
    return static_cast<std::size_t>(s) < SettingCount && detail::CompiledSettings[s].Secret;
}

// The loader is only consulted during the one-time completion, so setting it afterwards changes no
// default.
void SetResourceTextLoader(TResourceTextLoader loader) {
    ResourceTextLoader() = std::move(loader);
}

// A record at index 3 whose SettingType is 5 produces "HotelSetupKL (<name 5>) <> HotelSetupTL
// (<name 3>)". Each mismatch gets its own box, and the check never stops the completion.
void CheckSettingOrder(const TSettingCatalogue& catalogue) {
    for (std::size_t i = 0; i < catalogue.Records.size(); ++i) {
        const auto type = static_cast<std::size_t>(catalogue.Records[i].SettingType);
        if (type == i)
            continue;
        platform::ShowMessageBox(u"HotelSetupKL (" + NameOf(catalogue, type) +
                                 u") <> HotelSetupTL (" + NameOf(catalogue, i) + u")");
    }
}

void CompleteSearchKeys(const TSettingCatalogue& catalogue) {
    for (std::size_t i = 0; i < catalogue.Records.size(); ++i) {
        TSettingRecord& record = catalogue.Records[i];
        if (record.SearchKey.empty() && i < catalogue.Names.size()) {
            const StringView name = catalogue.Names[i];
            // Drops the two-letter prefix, so "hsHotelID" gives "HotelID"; min keeps substr in
            // range, so a name of fewer than two characters yields an empty key.
            record.SearchKey = String(name.substr(std::min<std::size_t>(2, name.size())));
        }
        // Every record, including one whose key was already set, ends with an empty cache;
        // GetSetting never asks for customer -1, so no read can hit it.
        record.Loaded = -1;
        record.Cached.clear();
    }
}

void CheckDuplicateSettings(const TSettingCatalogue& catalogue) {
    // Grouping finds the same pairs as comparing every record with every later one, without
    // the quadratic number of key comparisons over the full catalogue.
    std::map<String, std::vector<std::size_t>> byKey;
    std::map<std::size_t, std::vector<std::size_t>> byType;
    for (std::size_t i = 0; i < catalogue.Records.size(); ++i) {
        const TSettingRecord& record = catalogue.Records[i];
        // Keys are trimmed and folded before grouping, so " HotelID" and "hotelid" clash; an empty
        // folded key joins no group.
        if (String key = detail::FoldedKey(record.SearchKey); !key.empty())
            byKey[std::move(key)].push_back(i);
        // Every record is grouped by type, so two records with one SettingType clash even when
        // their keys differ.
        byType[static_cast<std::size_t>(record.SettingType)].push_back(i);
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::vector<std::pair<std::size_t, std::size_t>> keyPairs;
    CollectPairs(byType, pairs);
    // Only key clashes are filtered through the shared pairs below; a type clash is reported even
    // between declared sharers.
    CollectPairs(byKey, keyPairs);
    for (const auto& pair : keyPairs)
        if (!IsSharedPair(catalogue, pair.first, pair.second))
            pairs.push_back(pair);
    // A pair that clashes both by type and by key was collected twice; sorting and unique leave
    // one message for it.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());

    for (const auto& [first, second] : pairs)
        platform::ShowMessageBox(u"HotelSetupKL.initialization: A setting is present twice!\r\r" +
                                     catalogue.Records[first].SearchKey + u" = " +
                                     catalogue.Records[second].SearchKey,
                                 u"Error");
}

void CompleteSettingCatalogue(const TSettingCatalogue& catalogue) {
    // The order check runs first, on the records as they arrive; the key derivation must precede
    // the duplicate check, which compares the derived keys.
    CheckSettingOrder(catalogue);
    CompleteSearchKeys(catalogue);
    CheckDuplicateSettings(catalogue);
}

namespace detail {

std::vector<TSettingRecord> CompiledRecords() {
    std::vector<TSettingRecord> records(SettingCount);
    for (std::size_t i = 0; i < SettingCount; ++i) {
        const TCompiledSetting& compiled = CompiledSettings[i];
        TSettingRecord& record = records[i];
        record.Tab = compiled.Tab;
        record.SearchKey = String(compiled.SearchKey);
        // A computed default has no usable compiled value until start-up fills it in.
        record.Default = compiled.DefaultSource == TDefaultSource::ProgramFiles
                             ? String()
                             : String(compiled.Default);
        // The index becomes SettingType here, so a table built by this function always passes
        // CheckSettingOrder.
        record.SettingType = static_cast<TSetting>(i);
        record.Kind = compiled.Kind;
        record.PH = compiled.PH;
        record.AG = false;
        // Loaded 0 would match a shared read with an empty Cached; CompleteSearchKeys resets it to
        // -1, so this table must be completed before any read.
        record.Loaded = 0;
    }
    return records;
}

std::span<const StringView> SettingNames() {
    // Built once and kept as a static, so the returned span stays valid for the whole process.
    static const std::array<StringView, SettingCount> names = [] {
        std::array<StringView, SettingCount> n{};
        for (std::size_t i = 0; i < SettingCount; ++i)
            n[i] = CompiledSettings[i].Name;
        return n;
    }();
    return names;
}

// Translation comes first so the loader sees the compiled defaults, and the computed defaults come
// last.
void InitializeSettingCatalogue(std::span<TSettingRecord> records) {
    ApplyTranslatableDefaults(records);
    CompleteSettingCatalogue({records, SettingNames(), SharedSearchKeys});
    ApplyComputedDefaults(records);
}

String FoldCase(StringView text) {
    String folded(text);
    for (Char& c : folded) {
        // ASCII letters and the Latin-1 capitals (without the multiplication sign).
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c = static_cast<Char>(c + 0x20);
    }
    return folded;
}

String FoldedKey(StringView text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    // Every unit at or below the space character is trimmed, tabs and line breaks included: "
    // Hotel ID\t" gives "hotel id", and an all-blank key becomes empty.
    while (first < last && text[first] <= u' ')
        ++first;
    while (last > first && text[last - 1] <= u' ')
        --last;
    return FoldCase(text.substr(first, last - first));
}

} // namespace detail

} // namespace tesvora
