// The setup browser's answers, as JSON for the browser page: the pages and
// hotels to pick from, the settings of a page or of a search, one setting's
// hotel values and change log, and saving a value.
//
// Everything goes through the settings access: the browser datasets of
// THotelSetupMX for the lists and details, the reads of THotelSetupTX for
// values and the `set` command of the settings tool for writes (its kind and
// range checks, its logging under the given user).
//
// A save carries the value the editor started from; when the stored value
// has changed since (another browser, another program), the save is refused
// with the current value instead of overwriting it.
//
// Failure: the answers carry an HTTP status and a JSON body with "error";
// nothing is thrown to the caller except for programming errors.
//
// Threads: like the settings access, one thread only (the server hands every
// request to its main thread).
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace tesvora {
class THotelSetupMX;
}

namespace tesvora::tools {

// An answer: HTTP status and JSON body.
struct TBrowserAnswer {
    int Status = 200;
    nlohmann::json Body;
};

class TSettingsBrowser {
public:
    // Writes are logged as `user`; with `readOnly` every save is refused.
    TSettingsBrowser(int32_t user, bool readOnly);
    ~TSettingsBrowser();
    TSettingsBrowser(const TSettingsBrowser&) = delete;
    TSettingsBrowser& operator=(const TSettingsBrowser&) = delete;

    // The page captions, the hotels, the user and the read-only flag; reads
    // the settings afresh (a reload of the page shows other programs' changes).
    TBrowserAnswer Start();
    // The settings of one page: its stored rows and its catalogue settings
    // without a stored row.
    TBrowserAnswer Page(const std::string& caption);
    // The browser's search over search key, label and text, as chosen.
    TBrowserAnswer Search(const std::string& text, bool searchKey, bool label, bool value);
    // One setting (by search key): kind, per-hotel flag, value for `hotel`
    // (0: all hotels), hotel values and change log, newest first.
    TBrowserAnswer Details(const std::string& key, int32_t hotel);
    // Writes `value` for `hotel` when the setting still holds `base`.
    TBrowserAnswer Save(const std::string& key, int32_t hotel, const std::string& value,
                        const std::string& base);

private:
    THotelSetupMX& Browse();

    int32_t FUser;
    bool FReadOnly;
    std::unique_ptr<THotelSetupMX> FBrowse; // whole master and its details
    std::unique_ptr<THotelSetupMX> FSearch; // master filled by Search
};

} // namespace tesvora::tools
