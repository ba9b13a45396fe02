// The day's export streamed from the embedded hotel database: `tesvora-export
// run` as a child process on 1,000,000 postings (and on a group of 50 hotels
// in split mode, 20,000 postings each), against a hand-written loop over the
// same rows in this process (sqlite3_step over the same query, the same
// line formatted with snprintf and written with fwrite). Printed: the
// processor time per posting as a ratio (goal: at most 2), and the child's
// peak resident size (goal: at most 64 MB at 1,000,000 postings).
//
// TESVORA_BENCH_10M=1 also exports 10,000,000 postings and prints the peak
// memory at 10 M against 1 M (goal: within 10 %): the day's size must not
// show. Making that database takes a minute or more and about 2 GB of disk.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/hoteldb/HotelDatabase.h"

namespace {

namespace fs = std::filesystem;
using namespace tesvora;

fs::path Folder() {
    return fs::temp_directory_path() / "bench_export_stream";
}

void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error != nullptr ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(text + " in " + sql.substr(0, 80));
    }
}

// The demo hotel with `postings` postings on 7 November 2014 (a day the demo
// data leaves empty), spread over `hotels` hotels (one guest each), made in
// one INSERT ... SELECT. With more than one hotel the journal is split, one
// file per hotel.
fs::path MakeDatabase(const std::string& name, long postings, int hotels) {
    const fs::path database = Folder() / name / "hotel.db";
    fs::create_directories(database.parent_path());
    hoteldb::CreateHotelDatabase(
        database, hoteldb::ReadTextFile(hoteldb::FindSchemaSql()),
        hoteldb::ReadSeedFolder(fs::path(TESVORA_SOURCE_DIR) / "data" / "demo" / "hotel"));
    sqlite3* db = nullptr;
    sqlite3_open(database.string().c_str(), &db);
    Exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN");
    for (int h = 1; h <= hotels; ++h)
        Exec(db, "INSERT INTO Customer (CustomerNumber, CustomerTypeNumber, "
                 "OnlineBookingAllowed, PaymentAtCheckin, PDFConversion, ProvisionPostOnGuest, "
                 "HotelNumber) VALUES (" +
                     std::to_string(9000 + h) + ", 1, 0, 0, 0, 0, " + std::to_string(h) + ")");
    if (hotels > 1)
        Exec(db, "INSERT INTO HotelSetup (SEARCHKEY, KeyValue, LabelName, TextValue, UserGroup) "
                 "VALUES ('ExportOnDomino', '1', '', '', 2), "
                 "('DominoEconomyExportFileSplitter', '1', '', '', 2)");
    Exec(db,
         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(postings - 1) +
             ") INSERT INTO Transactions (AccountNumber, ChargedWithCard, CurrencyNumber, "
             "DateStamp, Debit, FK_DepartmentNumber, FolioNumber, GlobalTransactionNumber, "
             "HotelCustomerNumber, MovedDeleted, OriginalGlobalTransactionNumber, Payment, "
             "Pieces, PriceOverwrite, RealDateTimeforTransaction, ShowOnBillFlag, TextOverwrite, "
             "UserIDNumber, VATValue, WareNumber) "
             "SELECT CASE i % 4 WHEN 0 THEN 3010 WHEN 1 THEN 3020 WHEN 2 THEN 3030 ELSE 1910 END, "
             "0, 46, '2014-11-07 12:00:00.000', 1, CASE i % 4 WHEN 0 THEN 12 WHEN 3 THEN 10 "
             "ELSE 20 END, 1, i, 9001 + i % " +
             std::to_string(hotels) +
             ", 0, i, 0, 1, CASE i % 4 WHEN 3 THEN -300 - (i % 997) * 0.125 ELSE 100 + "
             "(i % 997) * 0.125 END, '2014-11-07 12:00:00.000', 1, 'x', 1, "
             "CASE i % 4 WHEN 3 THEN 0 ELSE 12.5 + (i % 997) * 0.015625 END, 1 FROM n");
    Exec(db, "COMMIT");
    sqlite3_close(db);
    return database;
}

struct TUsage {
    double Seconds = 0; // processor time, user and system
    long PeakKb = 0;
};

// tesvora-export run for the day, as a child; its processor time and peak
// resident size.
TUsage RunExport(const fs::path& database) {
    const fs::path work = database.parent_path() / "work";
    fs::remove_all(work);
    const std::string db = database.string(), out = (work / "out").string(), w = work.string();
    std::cout.flush(); // the child must not write this process's buffers again
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execl(TESVORA_EXPORT_TOOL, "tesvora-export", "run", "--allow-unbalanced", "--date",
              "2014-11-07", "--database", db.c_str(), "--out", out.c_str(), "--work", w.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        throw std::runtime_error("tesvora-export run failed on " + db);
    TUsage result;
    result.Seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.PeakKb = usage.ru_maxrss;
    return result;
}

double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The baseline: the same query stepped by hand, each row formatted as a
// journal line and written to the file of its hotel. Returns the processor
// time and the lines written.
double HandWrittenLoop(const fs::path& database, long& lines) {
    const double start = ProcessSeconds();
    const fs::path folder = database.parent_path() / "loop";
    fs::create_directories(folder);
    sqlite3* db = nullptr;
    sqlite3_open_v2(database.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    const char* sql =
        "SELECT t.AccountNumber, a.VATValueNumber, a.AccountText, a.Code, t.DateStamp, "
        "a.ExportAccountNumber, c.HotelNumber, a.ExportProjectCodeNumber, "
        "a.ExportDepartmentNumber, t.FK_DepartmentNumber, t.PriceOverwrite * t.Pieces, "
        "t.VATValue FROM Transactions t "
        "LEFT JOIN Accounts a ON a.AccountNumber = t.AccountNumber "
        "LEFT JOIN Customer c ON c.CustomerNumber = t.HotelCustomerNumber "
        "WHERE t.DateStamp >= ?1 AND t.DateStamp < ?2 AND t.MovedDeleted = 0 "
        "ORDER BY t.TransactionNumber";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_bind_text(stmt, 1, "2014-11-07 00:00:00.000", -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, "2014-11-08 00:00:00.000", -1, SQLITE_STATIC);
    std::vector<FILE*> files;
    char line[512];
    lines = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto text = [&](int i) {
            const unsigned char* t = sqlite3_column_text(stmt, i);
            return t != nullptr ? reinterpret_cast<const char*>(t) : "";
        };
        const int hotel = sqlite3_column_int(stmt, 6);
        if (hotel >= static_cast<int>(files.size()))
            files.resize(static_cast<size_t>(hotel) + 1, nullptr);
        FILE*& file = files[static_cast<size_t>(hotel)];
        if (file == nullptr)
            file = std::fopen((folder / ("BR" + std::to_string(hotel) + ".DAT")).c_str(), "wb");
        const char* stamp = text(4); // YYYY-MM-DD...
        const int n = std::snprintf(
            line, sizeof line,
            "\"%.2s.%.2s.%.2s\",\"%s\",\"%s\",\"%s\",\"%.2f\",\"%.2f\",\"%d\",\"%d\"\r\n",
            stamp + 8, stamp + 5, stamp + 2, text(3), text(0), text(2),
            sqlite3_column_double(stmt, 10), sqlite3_column_double(stmt, 11),
            sqlite3_column_int(stmt, 9), hotel);
        std::fwrite(line, 1, static_cast<size_t>(n), file);
        ++lines;
    }
    for (FILE* file : files)
        if (file != nullptr)
            std::fclose(file);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ProcessSeconds() - start;
}

void PrintRatio(const std::string& label, double ratio, const std::string& goal) {
    std::cout << label << ": " << ratio << "x (goal: " << goal << ")\n";
}

// The export against the loop over one database; the export's peak memory.
long Compare(const std::string& label, const fs::path& database, long postings) {
    long lines = 0;
    const double loop = HandWrittenLoop(database, lines);
    if (lines != postings)
        throw std::runtime_error("the loop read " + std::to_string(lines) + " rows");
    const TUsage run = RunExport(database);
    std::cout << label << ": export " << run.Seconds << " s (" << run.Seconds / postings * 1e9
              << " ns a posting), loop " << loop << " s (" << loop / postings * 1e9
              << " ns a posting), export's peak resident size " << run.PeakKb / 1024 << " MB\n";
    PrintRatio(label + ", export / hand-written loop, per posting", run.Seconds / loop,
               "at most 2x");
    return run.PeakKb;
}

} // namespace

int main() {
    try {
        fs::remove_all(Folder());
        const long million = 1000000;
        const long peak1M = Compare("1,000,000 postings", MakeDatabase("one", million, 1), million);
        PrintRatio("Peak memory at 1,000,000 postings / 64 MB", double(peak1M) / (64 * 1024),
                   "at most 1x");
        Compare("50 hotels x 20,000 postings, one file per hotel",
                MakeDatabase("split", 50 * 20000, 50), 50 * 20000);
        const char* big = std::getenv("TESVORA_BENCH_10M");
        if (big != nullptr && std::string(big) == "1") {
            fs::remove_all(Folder() / "one");
            const long peak10M =
                Compare("10,000,000 postings", MakeDatabase("ten", 10 * million, 1), 10 * million);
            PrintRatio("Peak memory at 10,000,000 / 1,000,000 postings", double(peak10M) / peak1M,
                       "at most 1.1x");
        }
    } catch (const std::exception& e) {
        std::cerr << "bench_export_stream: " << e.what() << "\n";
        fs::remove_all(Folder());
        return 1;
    }
    fs::remove_all(Folder());
    return 0;
}
