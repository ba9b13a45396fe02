/*
 * Runs the tool's get, set, list and search commands through the settings access, printing every
 * value through Shown so that secret settings appear masked. SettingByName turns a member name
 * into a TSetting for get and set. SetCommand validates with CheckSettingValue before anything is
 * touched, writes the typed value under a scoped user and prints the value read back.
 * SearchCommand lists stored rows first, then catalogue entries never stored, and prints each key
 * once.
 */
#include "SettingsCommands.h"

#include <ostream>
#include <set>

#include "SettingCheck.h"
#include "db/XState.h"
#include "dictionary/TesvoraDef.h"
#include "query/BasicClient.h"
#include "settings/HotelSetupContext.h"
#include "settings/HotelSetupFX.h"
#include "settings/HotelSetupKL.h"
#include "settings/HotelSetupMX.h"
#include "settings/HotelSetupTX.h"
#include "settings/SettingValue.h"
#include "tools/common/ToolChecks.h"

namespace tesvora::tools {

namespace {

namespace fs = std::filesystem;

std::string Utf8(StringView text) {
    return ToUtf8(text);
}

// What may be shown of a setting's value.
String Shown(TSetting s, StringView value) {
    return IsSecretSetting(s) ? String(kMaskedSettingValue) : String(value);
}

[[noreturn]] void WrongKind(TSetting s, const std::string& value) {
    // Quotes the original UTF-8 input and builds the same wording as SettingCheck's refusals, so a
    // turned-down value reads alike everywhere.
    throw Exception(u"'" + FromUtf8(value) + u"' cannot be stored in " + String(SettingName(s)) +
                    u": it takes " + AllowedSettingValues(s));
}

// The value for printing: Booleans as true/false, integers as the access
// reads them, everything else as stored.
String ResolvedText(TSetting s, int32_t hotel) {
    // Booleans and integers are reread through their typed getters, so the printed text is what a
    // module would use rather than the raw stored string.
    switch (Setting[s].Kind) {
    case skBoolean:
        return THotelSetupTX::SettingBool(s, hotel) ? u"true" : u"false";
    case skInteger:
        return SettingIntText(THotelSetupTX::SettingInt(s, hotel));
    default:
        return THotelSetupTX::Setting(s, hotel);
    }
}

} // namespace

String ShownSettingValue(TSetting s, int32_t hotel) {
    return Shown(s, ResolvedText(s, hotel));
}

TSetting SettingByName(const std::string& name) {
    const std::optional<TSetting> s = FindSetting(FromUtf8(name));
    // hsDUMMYdoNOTuse is found by name but reported as unknown, so it can be neither read nor
    // written.
    if (!s || *s == hsDUMMYdoNOTuse)
        throw Exception(u"Unknown setting '" + FromUtf8(name) +
                        u"' (give the member name, e.g. hsExportPathBookkeepingDay)");
    return *s;
}

void GetCommand(std::ostream& out, const std::string& name, int32_t hotel) {
    const TSetting s = SettingByName(name);
    out << Utf8(Shown(s, ResolvedText(s, hotel))) << "\n";
}

void SetCommand(std::ostream& out, const std::string& name, const std::string& value, int32_t hotel,
                int32_t user) {
    const TSetting s = SettingByName(name);
    // The user is checked before the hotel and the value, so a write without --user fails first.
    if (user < 1)
        throw Exception(u"Give --user with the id number of the user the change is logged "
                        u"under: every change of a setting is logged");
    RequireKnownUser(user);
    if (hotel > 0)
        RequireKnownHotel(hotel);
    // Runs before any database read or write, so a refused value leaves the setting untouched;
    // floats arrive here with the format's separator.
    const String text = CheckSettingValue(s, FromUtf8(value));
    // The stored label and text stay; a write without them would clear them.
    String label, note;
    // Only the all-hotels row is looked up, by its search key; if it is not found, label and note
    // stay empty.
    if (hotel < 1) {
        THotelSetupFX& shared = THotelSetupFX::Shared();
        if (shared.LocateKey(Setting[s].SearchKey)) {
            const auto& def = GlobalDatabaseDef().HotelSetup();
            label = shared.Client().FieldByName(def.LabelName()).AsString();
            note = shared.Client().FieldByName(def.TextValue()).AsString();
        }
    }
    // Held until the function returns, so it spans the typed write and the read-back printed after
    // it.
    TScopedLoggedInUser loggedIn(user);
    switch (Setting[s].Kind) {
    case skBoolean: {
        const auto v = ReadSettingBool(text);
        if (!v)
            WrongKind(s, value);
        THotelSetupTX::SetSettingBool(s, *v, hotel, label, note);
        break;
    }
    case skInteger: {
        const auto v = ReadSettingInt(text);
        if (!v)
            WrongKind(s, value);
        THotelSetupTX::SetSettingInt(s, *v, hotel, label, note);
        break;
    }
    case skFloat: {
        const auto v = ReadSettingFloat(text);
        if (!v)
            WrongKind(s, value);
        THotelSetupTX::SetSettingFloat(s, *v, hotel, label, note);
        break;
    }
    case skTime: {
        const auto v = ReadSettingTime(text);
        if (!v)
            WrongKind(s, value);
        THotelSetupTX::SetSettingTime(s, *v, hotel, label, note);
        break;
    }
    case skDateTime:
    case skDateTimeYYYYMMDD: {
        const TDateTime v = ReadSettingDateTime(text);
        if (v == 0)
            WrongKind(s, value);
        if (Setting[s].Kind == skDateTime)
            THotelSetupTX::SetSettingDateTime(s, v, hotel, label, note);
        else
            THotelSetupTX::SetSettingDateTimeYYYYMMDD(s, v, hotel, label, note);
        break;
    }
    case skString:
        THotelSetupTX::SetSetting(s, text, hotel, label, note);
        break;
    default:
        WrongKind(s, value);
    }
    // Prints the value read back after the write, masked if secret; the hotel suffix appears only
    // for hotel > 0.
    out << name << " = " << Utf8(Shown(s, ResolvedText(s, hotel)))
        << (hotel > 0 ? " (hotel " + std::to_string(hotel) + ")" : std::string()) << "\n";
}

void ListCommand(std::ostream& out, const std::optional<std::string>& page) {
    const String wanted = page ? detail::FoldCase(FromUtf8(*page)) : String();
    bool any = false;
    // Starts at 1, so the catalogue entry at index 0 is never listed.
    for (std::size_t i = 1; i < Setting.size(); ++i) {
        const auto s = static_cast<TSetting>(i);
        const TSettingRecord& record = Setting[s];
        // Captions are compared case-folded, so --page economy matches the caption Economy.
        if (page && detail::FoldCase(TabPageCaption[record.Tab]) != wanted)
            continue;
        any = true;
        out << Utf8(SettingName(s)) << "\t" << Utf8(SettingKindName[record.Kind]) << "\t"
            << Utf8(Shown(s, ResolvedText(s, 0))) << "\n";
    }
    // Only a page filter that matched nothing is an error.
    if (page && !any)
        throw Exception(u"No setting is on the page '" + FromUtf8(*page) +
                        u"' (give the page's caption, e.g. Economy)");
}

void SearchCommand(std::ostream& out, const std::string& text) {
    THotelSetupMX browser;
    browser.Search(FromUtf8(text), true, true, true);
    TClientDataSet& found = *browser.GetMasterDataset();
    const auto& def = GlobalDatabaseDef().HotelSetup();
    out << "number\tkey\tvalue\tlabel\tpage\n";
    std::set<String> listed;
    for (found.First(); !found.Eof(); found.Next()) {
        const String key = found.FieldByName(def.SEARCHKEY()).AsString();
        String value = found.FieldByName(def.KeyValue()).AsString();
        // Stored keys lack the hs prefix, so key ExportFlags looks up hsExportFlags to decide
        // whether to mask the value.
        const std::optional<TSetting> member = FindSetting(u"hs" + key);
        if (member && IsSecretSetting(*member))
            value = kMaskedSettingValue;
        // Kept case-folded so that the second pass skips keys already printed from the database.
        listed.insert(detail::FoldCase(key));
        out << found.FieldByName(def.HotelSetUpNumber()).AsInteger() << "\t" << Utf8(key) << "\t"
            << Utf8(value) << "\t" << Utf8(found.FieldByName(def.LabelName()).AsString()) << "\t"
            << Utf8(found.FieldByName(u"PageName").AsString()) << "\n";
    }
    // Settings never stored read as their defaults; they have no number yet.
    const String wanted = detail::FoldCase(FromUtf8(text));
    for (std::size_t i = 1; i < Setting.size(); ++i) {
        const auto s = static_cast<TSetting>(i);
        const TSettingRecord& record = Setting[s];
        const String key = detail::FoldCase(record.SearchKey);
        // Printed only if the folded key contains the folded text and was not printed before;
        // inserting into listed also stops duplicate catalogue keys.
        if (s == hsDUMMYdoNOTuse || key.find(wanted) == String::npos || listed.count(key) > 0)
            continue;
        listed.insert(key);
        // The number column is "-" and the label is empty, because these rows have no stored
        // record.
        out << "-\t" << Utf8(record.SearchKey) << "\t" << Utf8(Shown(s, ResolvedText(s, 0)))
            << "\t\t" << Utf8(TabPageCaption[record.Tab]) << "\n";
    }
}

} // namespace tesvora::tools
