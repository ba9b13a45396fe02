// Hotel settings with fixed texts for the preparation's tests: the
// catalogue default for every setting the table leaves out, and a count of
// the reads.
#pragma once

#include <map>
#include <string>

#include "prepare/ExportSettings.h"
#include "settings/HotelSetupKL.h"
#include "util/Types.h"

namespace tesvora::testing {

// Settings with fixed texts; Booleans are "1"/"0", integers decimal.
class TFixedSettings final : public TExportSettings {
public:
    std::map<TSetting, String> Values;
    // How often each setting was read.
    std::map<TSetting, int> Reads;

    String Text(TSetting s) override {
        ++Reads[s];
        if (auto it = Values.find(s); it != Values.end())
            return it->second;
        return Setting[s].Default;
    }
    bool Bool(TSetting s) override { return Text(s) == u"1"; }
    int32_t Int(TSetting s) override {
        const String text = Text(s);
        return text.empty() ? 0 : std::stoi(ToUtf8(text));
    }
};

} // namespace tesvora::testing
