/*
 * Builds the setup browser's JSON answers from the settings catalogue (the Setting table) and the
 * browser datasets of THotelSetupMX. The lists and details come from a lazily created browse
 * instance, and searches come from a second instance that is kept between searches. Start and Save
 * drop the browse instance, so the next Page or Details call reads afresh. Stored rows are matched
 * to catalogue members by folded search key, falling back to the "hs"-prefixed member name. Save
 * runs its checks in a fixed order, writes through SetCommand and then answers with fresh Details.
 */
#include "BrowserApi.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>

#include "SettingsCommands.h"
#include "dictionary/TesvoraDef.h"
#include "modules/HotelSMX.h"
#include "query/BasicClient.h"
#include "settings/HotelSetupFX.h"
#include "settings/HotelSetupKL.h"
#include "settings/HotelSetupMX.h"
#include "settings/HotelSetupTX.h"
#include "settings/SettingValue.h"
#include "util/DateTime.h"
#include "util/FormatSettings.h"

namespace tesvora::tools {

namespace {

using json = nlohmann::json;

// Text taken from the settings reaches the JSON as UTF-8 through this helper.
std::string BrowserUtf8(StringView text) {
    return ToUtf8(text);
}

// The member a stored search key belongs to (case ignored); the first of
// two members that share a key.
std::optional<TSetting> BrowserMember(StringView key) {
    // The map is filled once, on the first call. emplace does not overwrite an existing entry,
    // which is how the earlier member keeps a shared key. Index 0 and hsDUMMYdoNOTuse never enter
    // the map.
    static const std::map<String, TSetting> members = [] {
        std::map<String, TSetting> byKey;
        for (std::size_t i = 1; i < Setting.size(); ++i) {
            const auto s = static_cast<TSetting>(i);
            if (s != hsDUMMYdoNOTuse)
                byKey.emplace(detail::FoldedKey(Setting[s].SearchKey), s);
        }
        return byKey;
    }();
    // The given key is folded the same way as the stored ones. For example, "Foo" misses the map
    // and is then tried as the member name u"hsFoo".
    const auto found = members.find(detail::FoldedKey(key));
    if (found != members.end())
        return found->second;
    // The published catalogue names a setting by its member name without
    // the prefix, also where the stored key is another.
    if (auto s = FindSetting(u"hs" + String(key)); s && *s != hsDUMMYdoNOTuse)
        return s;
    return std::nullopt;
}

// The kinds the browser has an editor for (the settings tool writes them).
bool BrowserEditable(TSetting s) {
    // Any other kind returns false, so Details reports it as not editable.
    switch (Setting[s].Kind) {
    case skString:
    case skBoolean:
    case skInteger:
    case skFloat:
    case skTime:
    case skDateTime:
    case skDateTimeYYYYMMDD:
        return true;
    default:
        return false;
    }
}

// One table row: a setting of the catalogue, stored or not.
json BrowserRow(std::optional<TSetting> member, StringView key, StringView label, StringView page,
                StringView storedValue, bool stored) {
    // For a known member, the key is the catalogue's spelling, not the stored row's spelling.
    json row;
    row["key"] = BrowserUtf8(member ? StringView(Setting[*member].SearchKey) : key);
    row["label"] = BrowserUtf8(label);
    row["page"] = BrowserUtf8(page);
    row["stored"] = stored;
    if (member) {
        // A known member's value is read through ShownSettingValue for hotel 0, not taken from the
        // stored row's text, so a row that is not stored shows what the settings read.
        row["value"] = BrowserUtf8(ShownSettingValue(*member, 0));
        row["perHotel"] = Setting[*member].PH;
        row["kind"] = BrowserUtf8(SettingKindName[Setting[*member].Kind]);
    } else {
        // A stored key the catalogue does not know: shown as stored, not editable.
        row["value"] = BrowserUtf8(storedValue);
        row["perHotel"] = false;
        row["kind"] = "Unknown";
    }
    return row;
}

// The current master row as a table row.
json BrowserMasterRow(TClientDataSet& master) {
    // Reads the record the caller has positioned the master on.
    const auto& def = GlobalDatabaseDef().HotelSetup();
    const String key = master.FieldByName(def.SEARCHKEY()).AsString();
    // Search lists catalogue settings without a stored row under 9000 + their
    // number and user group -1.
    const bool stored = master.FieldByName(def.HotelSetUpNumber()).AsInteger() < 9000 ||
                        master.FieldByName(def.UserGroup()).AsInteger() != -1;
    // A row numbered 9003 with user group -1 counts as not stored. The same number with group 4,
    // or any number below 9000, counts as stored. A key that no member matches becomes an
    // "Unknown" row.
    return BrowserRow(BrowserMember(key), key, master.FieldByName(def.LabelName()).AsString(),
                      master.FieldByName(u"PageName").AsString(),
                      master.FieldByName(def.KeyValue()).AsString(), stored);
}

TBrowserAnswer BrowserError(int status, const std::string& message) {
    return {status, json{{"error", message}}};
}

// A float with either decimal separator, as the settings read it (the
// locale's separator).
std::string BrowserDecimal(std::string value) {
    // Every dot and comma becomes the locale's separator. Under a comma locale, both "3.5" and
    // "3,5" become "3,5".
    const char separator = static_cast<char>(FormatSettings().DecimalSeparator);
    for (char& c : value)
        if (c == '.' || c == ',')
            c = separator;
    return value;
}

// Save's hotel parameter is a customer number, so hotels are matched on CustomerNumber.
bool BrowserKnownHotel(int32_t customer) {
    const auto& hotels = THotelListSMX::Hotels();
    return std::any_of(hotels.begin(), hotels.end(),
                       [&](const THotelListRow& h) { return h.CustomerNumber == customer; });
}

} // namespace

TSettingsBrowser::TSettingsBrowser(int32_t user, bool readOnly)
    : FUser(user), FReadOnly(readOnly) {}

// The destructor is defined here because the header only forward-declares THotelSetupMX, and the
// unique_ptr members need the complete type to destroy it.
TSettingsBrowser::~TSettingsBrowser() = default;

// Start and Save reset FBrowse, so the first call after either of them builds and opens a new
// instance.
THotelSetupMX& TSettingsBrowser::Browse() {
    if (!FBrowse) {
        FBrowse = std::make_unique<THotelSetupMX>();
        // All three first: the details follow the master only when they exist.
        (void)FBrowse->GetMasterDataset();
        (void)FBrowse->GetDetailDataset();
        (void)FBrowse->HotelSetupLogDataSet();
    }
    return *FBrowse;
}

TBrowserAnswer TSettingsBrowser::Start() {
    // The settings cache, the hotel list and the browse datasets are all dropped, so a page reload
    // sees what other programs stored.
    THotelSetupTX::CacheClear();
    THotelListSMX::Reload();
    FBrowse.reset();
    std::vector<std::string> captions;
    for (StringView caption : TabPageCaption)
        captions.push_back(BrowserUtf8(caption));
    // Sorting followed by unique lists a caption shared by several tabs only once.
    std::sort(captions.begin(), captions.end());
    captions.erase(std::unique(captions.begin(), captions.end()), captions.end());
    json hotels = json::array();
    for (const THotelListRow& h : THotelListSMX::Hotels())
        hotels.push_back({{"customer", h.CustomerNumber},
                          {"number", h.HotelNumber ? json(*h.HotelNumber) : json()},
                          {"name", BrowserUtf8(h.LastName)}});
    return {
        200,
        json{{"pages", captions}, {"hotels", hotels}, {"user", FUser}, {"readOnly", FReadOnly}}};
}

TBrowserAnswer TSettingsBrowser::Page(const std::string& caption) {
    const String wanted = FromUtf8(caption);
    // The whole master is walked, and only rows whose PageName equals the caption exactly are
    // kept.
    TClientDataSet& master = *Browse().GetMasterDataset();
    json rows = json::array();
    // Indexed by member number, this marks members that already have a stored row, so the second
    // loop does not add them again.
    std::vector<bool> seen(Setting.size(), false);
    for (master.First(); !master.Eof(); master.Next()) {
        if (master.FieldByName(u"PageName").AsString() != wanted)
            continue;
        rows.push_back(BrowserMasterRow(master));
        if (auto s = BrowserMember(
                master.FieldByName(GlobalDatabaseDef().HotelSetup().SEARCHKEY()).AsString()))
            seen[*s] = true;
    }
    // The page's settings that were never stored read as their defaults.
    for (std::size_t i = 1; i < Setting.size(); ++i) {
        const auto s = static_cast<TSetting>(i);
        const TSettingRecord& record = Setting[s];
        // Members are placed on a page by their tab's caption, the same text the stored rows carry
        // as PageName.
        if (s == hsDUMMYdoNOTuse || seen[i] || TabPageCaption[record.Tab] != wanted)
            continue;
        // This row has an empty label and empty stored text, is marked not stored, and takes its
        // value from ShownSettingValue like any known member.
        rows.push_back(BrowserRow(s, record.SearchKey, u"", wanted, u"", false));
    }
    return {200, json{{"rows", rows}}};
}

TBrowserAnswer TSettingsBrowser::Search(const std::string& text, bool searchKey, bool label,
                                        bool value) {
    // searchMs covers the Search call and fetching the master, while elapsedMs also covers
    // building the rows. Both are in milliseconds as doubles.
    const auto started = std::chrono::steady_clock::now();
    // Unlike FBrowse, FSearch is never reset, so it is reused for every search.
    if (!FSearch)
        FSearch = std::make_unique<THotelSetupMX>();
    FSearch->Search(FromUtf8(text), searchKey, label, value);
    TClientDataSet& master = *FSearch->GetMasterDataset();
    const std::chrono::duration<double, std::milli> searched =
        std::chrono::steady_clock::now() - started;
    json rows = json::array();
    // The published catalogue names a setting by its member name, so one
    // stored under another key would come twice: once is enough.
    std::vector<bool> seen(Setting.size(), false);
    for (master.First(); !master.Eof(); master.Next()) {
        json row = BrowserMasterRow(master);
        const auto member = BrowserMember(
            master.FieldByName(GlobalDatabaseDef().HotelSetup().SEARCHKEY()).AsString());
        // Rows whose key matches no member are never deduplicated.
        if (member && seen[*member])
            continue;
        if (member)
            seen[*member] = true;
        rows.push_back(std::move(row));
    }
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - started;
    return {200,
            json{{"rows", rows}, {"elapsedMs", elapsed.count()}, {"searchMs", searched.count()}}};
}

TBrowserAnswer TSettingsBrowser::Details(const std::string& key, int32_t hotel) {
    const String wanted = FromUtf8(key);
    const std::optional<TSetting> member = BrowserMember(wanted);
    // An unknown key gets 404 before any dataset is opened.
    if (!member)
        return BrowserError(404, "No setting has the search key '" + key + "'");
    const TSettingRecord& record = Setting[*member];
    // Only a positive hotel is refused for a setting that has no per-hotel values; 0 and negative
    // numbers pass this check.
    if (hotel > 0 && !record.PH)
        return BrowserError(400, key + " has no values per hotel");
    const bool secret = IsSecretSetting(*member);
    json hotelValues = json::array();
    json log = json::array();
    THotelSetupMX& browse = Browse();
    TClientDataSet& master = *browse.GetMasterDataset();
    // Locate positions the master on the key's row, ignoring case. The detail and log datasets
    // follow the master, so they hold that setting's rows. When no row is found, both arrays stay
    // empty and the answer is still 200.
    master.First();
    if (master.Locate(GlobalDatabaseDef().HotelSetup().SEARCHKEY(), {Variant(wanted)},
                      loCaseInsensitive)) {
        TClientDataSet& values = *browse.GetDetailDataset();
        for (values.First(); !values.Eof(); values.Next())
            hotelValues.push_back(
                {{"hotel", BrowserUtf8(values.FieldByName(u"LastName").AsString())},
                 {"value", secret ? BrowserUtf8(kMaskedSettingValue)
                                  : BrowserUtf8(values.FieldByName(u"KeyValue").AsString())}});
        TClientDataSet& changes = *browse.HotelSetupLogDataSet();
        for (changes.First(); !changes.Eof(); changes.Next())
            log.push_back({{"date", BrowserUtf8(FormatDateTime(
                                        u"yyyy-mm-dd hh:nn:ss",
                                        changes.FieldByName(u"DateStamp").AsDateTime()))},
                           {"user", BrowserUtf8(changes.FieldByName(u"UserIdCode").AsString())},
                           {"text", BrowserUtf8(changes.FieldByName(u"Text").AsString())},
                           {"hotel", BrowserUtf8(changes.FieldByName(u"LastName").AsString())}});
    }
    // editable is false whenever the browser is read-only, and the default is sent empty for
    // secrets.
    return {200, json{{"key", BrowserUtf8(record.SearchKey)},
                      {"member", BrowserUtf8(SettingName(*member))},
                      {"kind", BrowserUtf8(SettingKindName[record.Kind])},
                      {"perHotel", record.PH},
                      {"secret", secret},
                      {"editable", !FReadOnly && BrowserEditable(*member)},
                      {"hotel", hotel},
                      {"value", BrowserUtf8(ShownSettingValue(*member, hotel))},
                      {"default", secret ? std::string() : BrowserUtf8(record.Default)},
                      {"hotelValues", hotelValues},
                      {"log", log}}};
}

TBrowserAnswer TSettingsBrowser::Save(const std::string& key, int32_t hotel,
                                      const std::string& value, const std::string& base) {
    // The checks run in this order: read-only 403, unknown key 404, not per hotel 400, unknown
    // hotel 400, no stored row 409, mask typed 422, changed meanwhile 409, and rejected by the set
    // command 422.
    if (FReadOnly)
        return BrowserError(403, "The browser is read-only: nothing can be changed");
    const std::optional<TSetting> member = BrowserMember(FromUtf8(key));
    if (!member)
        return BrowserError(404, "No setting has the search key '" + key + "'");
    const TSettingRecord& record = Setting[*member];
    if (hotel > 0 && !record.PH)
        return BrowserError(400, key + " has no values per hotel");
    if (hotel > 0 && !BrowserKnownHotel(hotel))
        return BrowserError(400, "No hotel has the customer number " + std::to_string(hotel));
    // What other programs and browsers stored since this one last read.
    THotelSetupTX::CacheClear();
    // LocateKey runs after the cache is cleared, so a row stored by another program counts.
    if (hotel > 0 && !THotelSetupFX::Shared().LocateKey(record.SearchKey))
        // A hotel write without a stored row would store the value for all
        // hotels instead.
        return BrowserError(409, key + " has no stored value yet: save it for all hotels first");
    if (IsSecretSetting(*member) && FromUtf8(value) == kMaskedSettingValue)
        return BrowserError(422, "Type the new value: the mask would be stored as it");
    // This is compared as the shown text. For example, with base "10" and current "12", the answer
    // is 409 with current "12", and nothing is written.
    const std::string current = BrowserUtf8(ShownSettingValue(*member, hotel));
    if (current != base) {
        TBrowserAnswer answer = BrowserError(409, "Changed meanwhile: it now holds '" + current +
                                                      "'; your value was not saved");
        answer.Body["current"] = current;
        return answer;
    }
    try {
        std::ostringstream ignored;
        // The set command is given the member name, not the search key, and its printed output is
        // discarded. A float value has its separators converted first.
        SetCommand(ignored, BrowserUtf8(SettingName(*member)),
                   record.Kind == skFloat ? BrowserDecimal(value) : value, hotel, FUser);
    } catch (const std::exception& e) {
        TBrowserAnswer answer = BrowserError(422, e.what());
        // The current value is included so the editor can show what is still stored.
        answer.Body["current"] = current;
        return answer;
    }
    FBrowse.reset(); // the details read afresh, with the new change log entry
    // The answer has the same shape as Details, plus saved: true.
    TBrowserAnswer answer = Details(key, hotel);
    answer.Body["saved"] = true;
    return answer;
}

} // namespace tesvora::tools
