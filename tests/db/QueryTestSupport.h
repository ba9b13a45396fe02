// A hotel database for query tests: a user file in a private folder whose
// connections go to the recording driver, a fresh pool, and the recording
// that every connection of the test shares.
#pragma once

#include <string>

#include "DbTestSupport.h"
#include "db/DbUserSys.h"
#include "db/Pool.h"
#include "db/XState.h"
#include "db/driver/RecordingDbClient.h"
#include "platform/Folders.h"

namespace tesvora::testing {

class TRecordingHotel {
public:
    TRecordingHotel()
        : FUserFile(WriteUserFile(FFolder)),
          FHome("TESVORA_HOME", platform::NativePath(FFolder.Folder()).string()) {
        SetDefaultDbLogin(u"tester", u"secret");
        FreshPool();
        SharedDbRecording()->Reset();
    }
    ~TRecordingHotel() {
        FreshPool();
        SharedDbRecording()->Reset();
        ResetDefaultDbLogin();
    }
    TRecordingHotel(const TRecordingHotel&) = delete;
    TRecordingHotel& operator=(const TRecordingHotel&) = delete;

    [[nodiscard]] TDbRecording& Recording() const { return *SharedDbRecording(); }
    // The SQL texts sent since the last ClearCalls, joined with "\n" (CR LF
    // inside a statement shown as "\r\n").
    [[nodiscard]] std::string Statements() const {
        std::string out;
        for (const String& sql : Recording().Statements()) {
            if (!out.empty())
                out += "\n";
            for (char c : ToUtf8(sql)) {
                if (c == '\r')
                    out += "\\r";
                else if (c == '\n')
                    out += "\\n";
                else
                    out += c;
            }
        }
        return out;
    }

private:
    static String WriteUserFile(const TTempFolder& folder) {
        return folder.Write("UserId.Sys", "[Database]\r\nServerName=srv\r\nDatabaseName=Hotel\r\n"
                                          "[DbClient]\r\nDriver=recording\r\n");
    }

    TTempFolder FFolder;
    String FUserFile;
    TScopedEnv FHome;
};

// "Name=value" lines of a recorded call's parameters, joined with ", ".
inline std::string ParamText(const TDbStatementParams& params) {
    std::string out;
    for (const auto& p : params) {
        if (!out.empty())
            out += ", ";
        out += ToUtf8(p.Name) + "=" +
               (p.Value.IsNull() ? std::string("Null") : ToUtf8(p.Value.AsString()));
    }
    return out;
}

} // namespace tesvora::testing
