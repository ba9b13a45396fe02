// The bookkeeping export object: its folder and the account line taken from
// a row of the host's postings.
#include "prepare/BookKeepingExport.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "PrepareFixture.h"
#include "dataset/DataSet.h"
#include "prepare/FinancialExport.h"
#include "util/TextHelpers.h"

namespace tesvora::testing {
namespace {

// The fields of a postings row, with their types.
const std::vector<std::pair<const char16_t*, TFieldType>> PostingFields = {
    {u"AccountNumber", ftInteger},
    {u"VATValueNumberOnAccount", ftInteger},
    {u"AccountText", ftString},
    {u"Code", ftString},
    {u"DateStamp", ftDateTime},
    {u"ExportAccountNumber", ftString},
    {u"HotelNumber", ftInteger},
    {u"ExportProjectCodeNumber", ftInteger},
    {u"ExportDepartmentNumber", ftInteger},
    {u"TransactionDepartment", ftString},
    {u"ProjectCode", ftInteger},
    {u"AltResno", ftString},
};

using TRow = std::map<String, Variant>;

// A typical row: account 3010 "Room revenue", code 100, hotel 7.
TRow BaseRow() {
    // Everything a line reads is present and non-null except ExportDepartmentNumber, so by default
    // the no-department branch of the cost-centre rules applies; tests change single entries of
    // this map. The date stamp is a whole day plus 0.5, which Render prints as 41948.5.
    return {{u"AccountNumber", Variant(int32_t(3010))},
            {u"VATValueNumberOnAccount", Variant(int32_t(2))},
            {u"AccountText", Variant(String(u"Room revenue"))},
            {u"Code", Variant(String(u"100"))},
            {u"DateStamp", Variant::FromDateTime(EncodeDate(2014, 11, 5) + 0.5)},
            {u"ExportAccountNumber", Variant(String(u"E3010"))},
            {u"HotelNumber", Variant(int32_t(7))},
            {u"ExportProjectCodeNumber", Variant(int32_t(55))},
            {u"ExportDepartmentNumber", Variant::Null()},
            {u"TransactionDepartment", Variant(String(u"12"))},
            {u"ProjectCode", Variant(int32_t(9))},
            {u"AltResno", Variant(String(u"R-1"))}};
}

// An open in-memory dataset holding one row; fields named in `without` are
// left out of it.
std::unique_ptr<TDataSet> Postings(const TRow& row, std::vector<String> without = {}) {
    // String fields are defined 100 wide and the others with size 0. A name listed in `without`
    // gets no definition, so the row's value for it is skipped below because FindField finds no
    // such field.
    auto ds = std::make_unique<TDataSet>();
    for (const auto& [name, type] : PostingFields)
        if (std::find(without.begin(), without.end(), name) == without.end())
            ds->FieldDefs().Add(name, type, type == ftString ? 100 : 0);
    ds->Open();
    // Append, the SetValue calls and Post store exactly one record; First then puts the cursor on
    // it so the caller reads that record.
    ds->Append();
    for (const auto& [name, value] : row)
        if (TField* field = ds->FindField(name))
            field->SetValue(value);
    ds->Post();
    ds->First();
    return ds;
}

// Prints every field of the account one per line, so one string comparison checks the whole
// account. DateStamp goes through %g, giving 41948.5 rather than 41948.500000, and the Sums line
// joins SumAmount, SumVAT and PriceValue with slashes.
std::string Render(const TAccountInfo& acc) {
    char date[32];
    std::snprintf(date, sizeof date, "%g", acc.DateStamp);
    return "ActiveAccNo=" + Str(acc.ActiveAccNo) + "\nAccountNumber=" + Str(acc.AccountNumber) +
           "\nAccountText=" + Str(acc.AccountText) + "\nCode=" + Str(acc.Code) +
           "\nKostnadsstalle=" + Str(acc.Kostnadsstalle) +
           "\nExportDepartmentNumber=" + Str(acc.ExportDepartmentNumber) +
           "\nVAT_Index=" + std::to_string(acc.VAT_Index) +
           "\nProjectCodeNo=" + std::to_string(acc.ProjectCodeNo) +
           "\nActiveHotelNumber=" + std::to_string(acc.ActiveHotelNumber) +
           "\nActiveDepartment=" + Str(acc.ActiveDepartment) +
           "\nActiveProjectCode=" + std::to_string(acc.ActiveProjectCode) +
           "\nAltResNo=" + Str(acc.AltResNo) + "\nDateStamp=" + date +
           "\nSums=" + std::to_string(acc.SumAmount) + "/" + std::to_string(acc.SumVAT) + "/" +
           std::to_string(acc.PriceValue) + "\n";
}

// The text Render gives for a cleared account: numbers are 0 and texts empty, except
// ActiveHotelNumber and ActiveProjectCode, which are -1, and ActiveDepartment, which prints as 0.
const std::string ClearedAccount = "ActiveAccNo=0\n"
                                   "AccountNumber=0\n"
                                   "AccountText=\n"
                                   "Code=\n"
                                   "Kostnadsstalle=\n"
                                   "ExportDepartmentNumber=\n"
                                   "VAT_Index=0\n"
                                   "ProjectCodeNo=0\n"
                                   "ActiveHotelNumber=-1\n"
                                   "ActiveDepartment=0\n"
                                   "ActiveProjectCode=-1\n"
                                   "AltResNo=\n"
                                   "DateStamp=0\n"
                                   "Sums=0/0/0\n";

class BookKeepingExportTest : public PrepareTest {
protected:
    // One database serves the whole suite, seeded with CountriesSeed; when the embedded engine is
    // not built it stays null and the tests that need it skip.
    static void SetUpTestSuite() {
        if (kEmbeddedEngineBuilt)
            FDatabase = new THotelDatabase(CountriesSeed);
    }
    void SetUp() override { PrepareTest::SetUp(); }
    static void TearDownTestSuite() {
        // Deleting the null pointer left when the engine is not built does nothing; resetting to
        // null keeps the static from pointing at a freed database.
        delete FDatabase;
        FDatabase = nullptr;
    }

    // An object as InitValues would leave it for `system`, without the
    // settings read.
    TBookKeepingExport& Object(TEconomySystem system = TEconomySystem::esNavision) {
        // The object lives on the fixture's FHeap; FEconomySystem is written straight into it so
        // each test picks the system without going through InitValues.
        auto& xp = FHeap.New<TBookKeepingExport>(BookKeepingExportClass);
        xp.FEconomySystem = system;
        return xp;
    }

    // The account line that a row gives, or "failed".
    std::string Line(TBookKeepingExport& xp, const TRow& row, std::vector<String> without = {}) {
        auto ds = Postings(row, std::move(without));
        // The dataset is owned by `ds` and lives for this call only; Acc is rendered only when
        // InitAccountInfo returns true, so a failing row compares as "failed".
        return InitAccountInfo(xp, *ds) ? Render(xp.Acc) : "failed";
    }

    static THotelDatabase* FDatabase;
};

THotelDatabase* BookKeepingExportTest::FDatabase = nullptr;

TEST_F(BookKeepingExportTest, ClearAccountInfo) {
    TBookKeepingExport& xp = Object();
    // Filling every byte with 'x' makes any field that ClearAccountInfo skips show up in Render as
    // garbage instead of passing by chance.
    std::memset(&xp.Acc, 'x', sizeof xp.Acc);
    // The VAT amounts outside Acc are set as well, since clearing the account must zero them too.
    for (double& amount : xp.FVATAmount)
        amount = 1.5;
    ClearAccountInfo(xp);
    EXPECT_EQ(Render(xp.Acc), ClearedAccount);
    for (double amount : xp.FVATAmount)
        EXPECT_EQ(amount, 0);
}

TEST_F(BookKeepingExportTest, AccountLineFromARow) {
    // With hsAllowCommaInDebtorExport at 1 a comma becomes a blank, so "Rooms, suites" turns into
    // "Rooms  suites" with two blanks.
    Set(hsAllowCommaInDebtorExport, u"1");
    TRow row = BaseRow();
    row[u"AccountText"] = Variant(String(u"Rooms, suites"));
    // A department of 20 under the default esNavision system fills both Kostnadsstalle and
    // ExportDepartmentNumber with 20.
    row[u"ExportDepartmentNumber"] = Variant(int32_t(20));
    TBookKeepingExport& xp = Object();
    xp.Acc.SumAmount = 99; // the host's amounts are not part of the row
    // ActiveDepartment 12 comes from TransactionDepartment and ProjectCodeNo 55 from
    // ExportProjectCodeNumber; ActiveProjectCode stays -1 and AltResNo empty because the project
    // system is off, and Sums 0/0/0 shows that the 99 set above was cleared before the row was
    // read.
    EXPECT_EQ(Line(xp, row), "ActiveAccNo=3010\n"
                             "AccountNumber=E3010\n"
                             "AccountText=Rooms  suites\n"
                             "Code=100\n"
                             "Kostnadsstalle=20\n"
                             "ExportDepartmentNumber=20\n"
                             "VAT_Index=2\n"
                             "ProjectCodeNo=55\n"
                             "ActiveHotelNumber=7\n"
                             "ActiveDepartment=12\n"
                             "ActiveProjectCode=-1\n"
                             "AltResNo=\n"
                             "DateStamp=41948.5\n"
                             "Sums=0/0/0\n");
    // A good row raises no message.
    EXPECT_TRUE(FBoxes.empty());
}

TEST_F(BookKeepingExportTest, AccountNumbersWithAndWithoutExportNumber) {
    struct Case {
        const char* label;
        Variant account;
        Variant exportAccount;
        const char* active;
        const char* number;
    };
    // ActiveAccNo follows AccountNumber, with null read as 0; AccountNumber takes the export
    // account number when it is not null and otherwise the account number as text, so a null
    // account without export number gives "0" in both.
    const Case cases[] = {
        {"export number", Variant(int32_t(3010)), Variant(String(u"E1")), "3010", "E1"},
        {"null export number", Variant(int32_t(3010)), Variant::Null(), "3010", "3010"},
        {"null account", Variant::Null(), Variant::Null(), "0", "0"},
        {"null account, export number", Variant::Null(), Variant(String(u"E1")), "0", "E1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TRow row = BaseRow();
        row[u"AccountNumber"] = c.account;
        row[u"ExportAccountNumber"] = c.exportAccount;
        TBookKeepingExport& xp = Object();
        // The dataset from Postings is a temporary that lives to the end of this full expression,
        // which covers the call.
        ASSERT_TRUE(InitAccountInfo(xp, *Postings(row)));
        EXPECT_EQ(Str(xp.Acc.ActiveAccNo), c.active);
        EXPECT_EQ(Str(xp.Acc.AccountNumber), c.number);
    }
}

// Department column and cost centre by accounting system, with and without
// the account's export department, and the SoftOne hotel-and-code key.
TEST_F(BookKeepingExportTest, DepartmentAndCostCentreRules) {
    struct Case {
        const char* label;
        TEconomySystem system;
        bool softOneSettings;
        Variant department;
        Variant code;
        const char* kostnadsstalle;
        const char* exportDepartment;
        int projectCodeNo;
    };
    using enum TEconomySystem;
    // Without a department Kostnadsstalle is the row's Code; ExportDepartmentNumber is then "1"
    // for esNavision, esVisma and esSoftOne, "110" for esKompas with code 100, and a copy of the
    // code for esHogia, "0" when the code is null. A department of 20 fills both. For esSoftOne
    // with both settings on, Kostnadsstalle is hotel 7 right-aligned in three places plus the code
    // right-aligned in three, keeping its last three characters: "42" gives "  7 42", "12345"
    // gives "  7345"; ProjectCodeNo becomes the hotel number 7.
    const Case cases[] = {
        {"Navision, no department", esNavision, false, Variant::Null(), Variant(String(u"100")),
         "100", "1", 55},
        {"Kompas, no department", esKompas, false, Variant::Null(), Variant(String(u"100")), "100",
         "110", 55},
        {"Hogia, no department", esHogia, false, Variant::Null(), Variant(String(u"100")), "100",
         "100", 55},
        {"Hogia, no department, null code", esHogia, false, Variant::Null(), Variant::Null(), "",
         "0", 55},
        {"Visma, no department", esVisma, false, Variant::Null(), Variant(String(u"100")), "100",
         "1", 55},
        {"Navision, department", esNavision, false, Variant(int32_t(20)), Variant(String(u"100")),
         "20", "20", 55},
        {"Kompas, department", esKompas, false, Variant(int32_t(20)), Variant(String(u"100")), "20",
         "20", 55},
        {"SoftOne, no department", esSoftOne, true, Variant::Null(), Variant(String(u"42")),
         "  7 42", "1", 7},
        {"SoftOne, department", esSoftOne, true, Variant(int32_t(20)), Variant(String(u"42")),
         "  7 42", "20", 7},
        {"SoftOne, long code", esSoftOne, true, Variant::Null(), Variant(String(u"12345")),
         "  7345", "1", 7},
        {"SoftOne without its settings", esSoftOne, false, Variant::Null(), Variant(String(u"42")),
         "42", "1", 55},
        {"Navision with the SoftOne settings", esNavision, true, Variant::Null(),
         Variant(String(u"42")), "42", "1", 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both settings are written in every case, so one case's value cannot carry into the next.
        Set(hsExportOnDomino, c.softOneSettings ? u"1" : u"0");
        Set(hsSoftOneExportHotelNumber, c.softOneSettings ? u"1" : u"0");
        TRow row = BaseRow();
        row[u"ExportDepartmentNumber"] = c.department;
        row[u"Code"] = c.code;
        // A fresh object and dataset per case, so nothing read in an earlier case remains.
        TBookKeepingExport& xp = Object(c.system);
        ASSERT_TRUE(InitAccountInfo(xp, *Postings(row)));
        EXPECT_EQ(Str(xp.Acc.Kostnadsstalle), c.kostnadsstalle);
        EXPECT_EQ(Str(xp.Acc.ExportDepartmentNumber), c.exportDepartment);
        EXPECT_EQ(xp.Acc.ProjectCodeNo, c.projectCodeNo);
    }
}

TEST_F(BookKeepingExportTest, SoftOneSettingsAreReadOnlyForSoftOne) {
    TBookKeepingExport& navision = Object(TEconomySystem::esNavision);
    ASSERT_TRUE(InitAccountInfo(navision, *Postings(BaseRow())));
    // The esNavision object does not read hsExportOnDomino at all.
    EXPECT_EQ(FSettingsSource.Reads[hsExportOnDomino], 0);
    Set(hsExportOnDomino, u"1");
    TBookKeepingExport& softOne = Object(TEconomySystem::esSoftOne);
    ASSERT_TRUE(InitAccountInfo(softOne, *Postings(BaseRow())));
    ASSERT_TRUE(InitAccountInfo(softOne, *Postings(BaseRow())));
    // The esSoftOne object reads both settings once per InitAccountInfo call, two calls giving two
    // reads each, so the values are not kept between rows.
    EXPECT_EQ(FSettingsSource.Reads[hsExportOnDomino], 2);
    EXPECT_EQ(FSettingsSource.Reads[hsSoftOneExportHotelNumber], 2);
}

TEST_F(BookKeepingExportTest, CommaFilterOnTheLineTexts) {
    TRow row = BaseRow();
    // Each text holds commas in different places, including both ends of the department, to show
    // that every comma is replaced.
    row[u"AccountText"] = Variant(String(u"a,b"));
    row[u"Code"] = Variant(String(u"1,0"));
    row[u"TransactionDepartment"] = Variant(String(u",1,"));
    row[u"AltResno"] = Variant(String(u"R,1"));
    for (const char16_t* on : {u"1", u"0"}) {
        SCOPED_TRACE(ToUtf8(on));
        Set(hsAllowCommaInDebtorExport, on);
        Set(hsProjectSystemEnabled, u"1");
        TBookKeepingExport& xp = Object();
        // The field is set directly as well because Object skips InitValues, and the project
        // system must be on for AltResno to be read.
        xp.FProjectSystemEnabled = 1;
        ASSERT_TRUE(InitAccountInfo(xp, *Postings(row)));
        const bool filtered = on[0] == u'1';
        EXPECT_EQ(Str(xp.Acc.AccountText), filtered ? "a b" : "a,b");
        EXPECT_EQ(Str(xp.Acc.Code), filtered ? "1 0" : "1,0");
        // Kostnadsstalle is the filtered code here, since the row has no export department.
        EXPECT_EQ(Str(xp.Acc.Kostnadsstalle), filtered ? "1 0" : "1,0");
        // ActiveDepartment comes from TransactionDepartment, so ",1," filters to " 1 " with both
        // blanks kept.
        EXPECT_EQ(Str(xp.Acc.ActiveDepartment), filtered ? " 1 " : ",1,");
        EXPECT_EQ(Str(xp.Acc.AltResNo), "R,1"); // never filtered
    }
}

TEST_F(BookKeepingExportTest, TransactionDepartmentIsCutToFiveCharacters) {
    TRow row = BaseRow();
    row[u"TransactionDepartment"] = Variant(String(u"1234567"));
    TBookKeepingExport& xp = Object();
    ASSERT_TRUE(InitAccountInfo(xp, *Postings(row)));
    // "1234567" keeps its first five characters.
    EXPECT_EQ(Str(xp.Acc.ActiveDepartment), "12345");
}

TEST_F(BookKeepingExportTest, ProjectSystemTakesProjectCodeAndReservation) {
    TRow row = BaseRow();
    row[u"AltResno"] = Variant(String(u"RES-0123456789-ABCDEFGH"));
    TBookKeepingExport& xp = Object();
    xp.FProjectSystemEnabled = 1;
    ASSERT_TRUE(InitAccountInfo(xp, *Postings(row)));
    EXPECT_EQ(xp.Acc.ActiveProjectCode, 9);
    // ActiveProjectCode 9 comes from ProjectCode, and the 23-character reservation text is cut to
    // its first 20 characters.
    EXPECT_EQ(Str(xp.Acc.AltResNo), "RES-0123456789-ABCDE");
}

TEST_F(BookKeepingExportTest, WithoutProjectSystemItsFieldsNeedNotExist) {
    TBookKeepingExport& xp = Object();
    // With the project system off, ProjectCode and AltResno are not read, so leaving them out of
    // the dataset does not fail and both keep their cleared values.
    ASSERT_TRUE(InitAccountInfo(xp, *Postings(BaseRow(), {u"ProjectCode", u"AltResno"})));
    EXPECT_EQ(xp.Acc.ActiveProjectCode, -1);
    EXPECT_EQ(Str(xp.Acc.AltResNo), "");
}

TEST_F(BookKeepingExportTest, MissingOrUnreadableProjectCodeNumberGivesZero) {
    TBookKeepingExport& xp = Object();
    ASSERT_TRUE(InitAccountInfo(xp, *Postings(BaseRow(), {u"ExportProjectCodeNumber"})));
    // A missing ExportProjectCodeNumber gives ProjectCodeNo 0 with no message box and no log line,
    // unlike the other required fields.
    EXPECT_EQ(xp.Acc.ProjectCodeNo, 0);
    EXPECT_TRUE(FBoxes.empty());
    EXPECT_TRUE(LogMessages().empty());
}

TEST_F(BookKeepingExportTest, MissingFieldFailsWithTheDatasetsMessage) {
    TBookKeepingExport& xp = Object();
    // A missing field makes InitAccountInfo return false; the message is a fixed prefix followed
    // by the dataset's own error text, shown once and logged once with the same text.
    EXPECT_EQ(Line(xp, BaseRow(), {u"TransactionDepartment"}), "failed");
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_EQ(ToUtf8(FBoxes[0]),
              "Error : Cannot Initiate Account Info. - Field 'TransactionDepartment' not found");
    EXPECT_EQ(LogMessages(), std::vector<std::string>{Logged(ToUtf8(FBoxes[0]))});
    // What was read before the missing field stays.
    EXPECT_EQ(Str(xp.Acc.Code), "100");
    EXPECT_EQ(xp.Acc.ActiveHotelNumber, 7);
}

TEST_F(BookKeepingExportTest, ProjectSystemWithoutProjectCodeFails) {
    TBookKeepingExport& xp = Object();
    xp.FProjectSystemEnabled = 1;
    // With the project system on, ProjectCode becomes required and its absence fails the line the
    // same way.
    EXPECT_EQ(Line(xp, BaseRow(), {u"ProjectCode"}), "failed");
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_EQ(ToUtf8(FBoxes[0]),
              "Error : Cannot Initiate Account Info. - Field 'ProjectCode' not found");
}

TEST_F(BookKeepingExportTest, EachLineStartsFromAClearedAccount) {
    TBookKeepingExport& xp = Object();
    ASSERT_TRUE(InitAccountInfo(xp, *Postings(BaseRow())));
    TRow row = BaseRow();
    row[u"ExportAccountNumber"] = Variant::Null();
    row[u"AccountText"] = Variant::Null();
    // The second row leaves ExportAccountNumber and AccountText null; getting "3010" and an empty
    // text, not "E3010" and "Room revenue", shows the earlier row's values were cleared first.
    ASSERT_TRUE(InitAccountInfo(xp, *Postings(row)));
    EXPECT_EQ(Str(xp.Acc.AccountNumber), "3010");
    EXPECT_EQ(Str(xp.Acc.AccountText), "");
}

// --- InitValues: the export folder -----------------------------------------

class BookKeepingFolderTest : public BookKeepingExportTest {
protected:
    // InitValues reads the country and its currency from the database.
    void SetUp() override {
        BookKeepingExportTest::SetUp();
        // Without the embedded engine FDatabase is null, so every test of this class is skipped
        // here.
        TESVORA_SKIP_WITHOUT_EMBEDDED_ENGINE();
    }
    // InitValues with day and period folders (framework paths or texts).
    bool Init(TBookKeepingExport& xp, String day, String period, bool periodPath) {
        Set(hsExportPathBookkeepingDay, std::move(day));
        Set(hsExportPathBookkeepingPeriod, std::move(period));
        // No state object and a fixed date; periodPath asks for the period folder in place of the
        // day folder.
        return InitValues(xp, nullptr, periodPath, EncodeDate(2014, 11, 5));
    }
    // A folder below FRoot in the form the framework expects.
    String Folder(const char* sub) const { return platform::FrameworkPath(FRoot / sub); }
};

TEST_F(BookKeepingFolderTest, ChoiceOfFolder) {
    struct Case {
        const char* label;
        const char* day;
        const char* period;
        bool periodPath;
        const char* chosen; // below the working folder
    };
    const Case cases[] = {
        {"day", "day", "period", false, "day"},
        {"period", "day", "period", true, "period"},
        {"period asked, none set", "day", "", true, "day"},
        {"period asked, blank", "day", "  ", true, "day"},
        {"neither set", "", "", true, "EcoExport"},
        {"no day folder", "", "period", false, "EcoExport"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // An empty text or one starting with a blank is passed as it stands, so "" and "  " reach
        // InitValues unchanged; other names become folders below FRoot.
        auto folder = [&](const char* sub) {
            return *sub && *sub != ' ' ? Folder(sub) : Ascii(sub);
        };
        TBookKeepingExport& xp = Object();
        // InitValues succeeds in each case: a period folder that is empty or blank falls back to
        // the day folder, and an empty day folder falls back to EcoExport below the working
        // folder.
        ASSERT_TRUE(Init(xp, folder(c.day), folder(c.period), c.periodPath));
        EXPECT_EQ(Text(xp.FXFilePath), Folder(c.chosen));
        // The chosen folder is created on disk, and the last log line names it.
        EXPECT_TRUE(fs::is_directory(FRoot / c.chosen));
        EXPECT_EQ(LogMessages().back(),
                  Logged("Info : Using " + ToUtf8(Folder(c.chosen)) + " as output directory."));
        // A successful InitValues leaves the account cleared.
        EXPECT_EQ(Render(xp.Acc), ClearedAccount);
    }
    EXPECT_TRUE(FBoxes.empty());
}

// A folder that cannot be made (here: below a file) gives way to the current
// folder, with a message whose every full stop is followed by a blank and a
// carriage return, those in the folder names included.
TEST_F(BookKeepingFolderTest, UncreatableFolderFallsBackToTheCurrentFolder) {
    // A plain file where a folder is expected makes any folder below it impossible to create.
    std::ofstream(FRoot / "file.txt") << "x";
    const String bad = platform::FrameworkPath(FRoot / "file.txt" / "out");
    TBookKeepingExport& xp = Object();
    // The fallback does not fail InitValues; it still returns true.
    ASSERT_TRUE(Init(xp, bad, u"", false));
    const String current = platform::CurrentFolder();
    EXPECT_EQ(Text(xp.FXFilePath), current);
    // Each "." in both paths is followed by a blank and a carriage return, so "file.txt" shows as
    // "file. ", a carriage return, then "txt".
    const String expected = u"Error : Could not create the '" + ReplaceAll(u".", u". \r", bad) +
                            u"' directory. \rPlease ask your administrator to check the paths on "
                            u"the Economy tab in the HotelSetup program module. \rUsing " +
                            ReplaceAll(u".", u". \r", current) +
                            u" as temporary output directory tonight";
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_EQ(FBoxes[0], expected);
    // The log keeps the carriage returns as [13].
    EXPECT_EQ(LogMessages(),
              std::vector<std::string>{Logged(ToUtf8(ReplaceAll(u"\r", u"[13]", expected)))});
}

TEST_F(BookKeepingFolderTest, FailingCommonPartLeavesTheAccountAlone) {
    // A VAT rate that is no number makes the common financial part fail.
    Set(hsVATValue1, u"x");
    TBookKeepingExport& xp = Object();
    SetText(xp.Acc.Code, u"kept");
    EXPECT_FALSE(Init(xp, Folder("day"), u"", false));
    // Unlike the folder-setting failure below, this failure leaves the account as it was and
    // creates no folder, so the common part runs before both the clearing and the folder step.
    EXPECT_EQ(Str(xp.Acc.Code), "kept");
    EXPECT_FALSE(fs::exists(FRoot / "day"));
    ASSERT_EQ(FBoxes.size(), 1u);
    // rfind from position 0 can only match at the start, so this checks that the message begins
    // with the prefix.
    EXPECT_EQ(ToUtf8(FBoxes[0]).rfind("Error : Cannot Initiate Financial Export. - ", 0), 0u);
}

// A folder setting that cannot be read fails the object with the message of
// the invoice export (the hotel system's own text) and clears the account.
TEST_F(BookKeepingFolderTest, UnreadableFolderSettingFails) {
    // Wraps the real settings, throwing only for the day folder and passing every other read
    // through, so the failure happens at that folder setting.
    class TBrokenFolders final : public TExportSettings {
    public:
        explicit TBrokenFolders(TExportSettings& inner) : FInner(inner) {}
        String Text(TSetting s) override {
            if (s == hsExportPathBookkeepingDay)
                throw Exception(u"connection lost");
            return FInner.Text(s);
        }
        bool Bool(TSetting s) override { return FInner.Bool(s); }
        int32_t Int(TSetting s) override { return FInner.Int(s); }

    private:
        TExportSettings& FInner;
    } broken(FSettingsSource);
    // Makes `broken` the settings source until the end of the test, after which the previous
    // source comes back.
    TScopedExportSettings scope(broken);
    TBookKeepingExport& xp = Object();
    SetText(xp.Acc.Code, u"old");
    EXPECT_FALSE(InitValues(xp, nullptr, false, 0));
    EXPECT_EQ(FBoxes,
              std::vector<String>{u"Error : Cannot Initiate Invoice Export. - connection lost"});
    // Here the account is cleared even though InitValues fails, in contrast to the common-part
    // failure above.
    EXPECT_EQ(Render(xp.Acc), ClearedAccount);
}

} // namespace
} // namespace tesvora::testing
