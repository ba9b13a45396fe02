// A host for the export tests: a private working folder (the daily log goes
// to its Logs folder), a fixed clock, captured message boxes, host objects
// below 4 GiB, and the exports' state reset after each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/Exports.h"
#include "export/HostHeap.h"
#include "export/NavisionExport.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/UserInterface.h"
#include "util/DateTime.h"
#include "util/FormatSettings.h"

namespace tesvora::testing {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Regional settings with a full stop and the fixed formats the tests expect.
inline TFormatSettings TestSettings(Char decimalSeparator = u'.') {
    TFormatSettings s;
    s.DecimalSeparator = decimalSeparator;
    s.DateSeparator = u'-';
    s.ShortDateFormat = u"yyyy/mm/dd";
    s.LongTimeFormat = u"hh:nn:ss";
    s.CurrencyDecimals = 2;
    return s;
}

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Each test gets its own folder, named from the suite and test names, and it is wiped
        // first so files left by an earlier run of the same test cannot change the results.
        FRoot = fs::temp_directory_path() /
                ("export_" + std::string(info->test_suite_name()) + "_" + info->name());
        fs::remove_all(FRoot);
        fs::create_directories(FRoot);
        // The previous working folder is saved so TearDown can restore it; the ASSERT ends the
        // test early if the switch fails, so no log or export is written into the wrong folder.
        FSavedFolder = platform::CurrentFolder();
        ASSERT_TRUE(platform::SetCurrentFolder(platform::FrameworkPath(FRoot)));
        // Every clock reading returns the same moment, so log stamps and file names do not change
        // from run to run.
        platform::SetClockOverride([] { return platform::LocalTime{2014, 11, 5, 14, 3, 27, 45}; });
        platform::SetMessageBoxSink(
            [this](std::u16string_view text, std::u16string_view) { FBoxes.emplace_back(text); });
        FSettings = std::make_unique<TScopedFormatSettings>(TestSettings());
    }

    // The two files are closed first, with their results ignored, so an export left open by a
    // failed test does not carry into the next test. The hooks are then cleared in reverse of
    // SetUp.
    void TearDown() override {
        (void)CloseBookKeepingFile(0);
        (void)CloseInvoiceFile(0);
        exports::SetDiffAccountLookup({});
        FSettings.reset();
        platform::SetMessageBoxSink({});
        platform::SetClockOverride({});
        (void)platform::SetCurrentFolder(FSavedFolder);
        fs::remove_all(FRoot);
    }

    // The export folder below the working folder, as a framework path.
    String OutFolder(const char* sub = "out") const { return platform::FrameworkPath(FRoot / sub); }

    TBookKeepingExport& NewBookKeeping(const char* sub = "out") {
        // The object lives in FHeap, so the returned reference is valid only for this test.
        auto& xp = FHeap.New<TBookKeepingExport>(BookKeepingExportClass);
        SetText(xp.FXFilePath, OutFolder(sub));
        xp.FSysDate = EncodeDate(2014, 11, 5);
        xp.FDecSep = u'.';
        xp.Acc.DateStamp = EncodeDate(2014, 11, 5);
        return xp;
    }

    TInvoiceAndCustomerExport& NewInvoice(const char* sub = "out") {
        // Same set-up as NewBookKeeping, but the invoice line date is set instead of the account
        // date stamp.
        auto& xp = FHeap.New<TInvoiceAndCustomerExport>(InvoiceExportClass);
        SetText(xp.FXFilePath, OutFolder(sub));
        xp.FSysDate = EncodeDate(2014, 11, 5);
        xp.FDecSep = u'.';
        xp.FLineDate = EncodeDate(2014, 11, 5);
        return xp;
    }

    static void SetAccount(TBookKeepingExport& xp, const char16_t* code, const char16_t* account,
                           const char16_t* text, const char* amount, const char* vat) {
        SetText(xp.Acc.Code, code);
        SetText(xp.Acc.AccountNumber, account);
        SetText(xp.Acc.AccountText, text);
        // Amounts are given as text, such as "12.50", and stored as the currency's raw value.
        xp.Acc.SumAmount = Currency::Parse(amount).Raw();
        xp.Acc.SumVAT = Currency::Parse(vat).Raw();
    }

    HostRef Ref(const void* object) const { return HostRefOf(object); }
    // Ref passes the object's reference directly; RefVariable passes a new heap cell that holds
    // that reference.
    HostRef RefVariable(const void* object) { return FHeap.NewVariable(HostRefOf(object)); }

    std::string Out(const std::string& relative) const { return ReadFile(FRoot / relative); }

    // The messages of the daily log, without the time in front.
    std::vector<std::string> LogMessages() const {
        std::vector<std::string> lines;
        const fs::path logs = FRoot / "Logs";
        if (!fs::exists(logs))
            return lines;
        // Lines from all log files are merged in directory iteration order.
        for (const auto& file : fs::directory_iterator(logs)) {
            std::istringstream in(ReadFile(file.path()));
            std::string line;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                // A line with no tab keeps all its text, because npos + 1 wraps around to 0.
                lines.push_back(line.substr(line.find('\t') + 1));
            }
        }
        return lines;
    }

    fs::path FRoot;
    String FSavedFolder;
    std::vector<String> FBoxes;
    THostHeap FHeap;
    std::unique_ptr<TScopedFormatSettings> FSettings;
};

} // namespace tesvora::testing
