/*
 * Carries out the number-series commands through TIdentityFX. NextCommand checks the count, the
 * hotel and the series, then draws on its own TScopedXState with a lock time-out. It prints and
 * flushes each number as it comes and checks before each draw a flag that TStopSignals sets.
 * ExistsCommand and CreateCommand test the series with IdentityDrawable for the hotel and all
 * departments, and ListCommand reads every series row in a fixed order.
 */
#include "IdentityCommands.h"

#include <csignal>
#include <limits>
#include <memory>
#include <ostream>

#include "db/XState.h"
#include "tools/common/ToolChecks.h"
#include "util/DateTime.h"
#include "util/Exceptions.h"

namespace tesvora::tools {

namespace {

String Number(int64_t value) {
    return FromUtf8(std::to_string(value));
}

String SeriesText(TIdentityType series, int32_t hotel) {
    // A hotel of -1 stands for all hotels; any other value is named, as in "for hotel customer 7".
    return u"Number series " + String(IdentitySeriesName(series)) +
           (hotel == -1 ? String(u" for all hotels") : u" for hotel customer " + Number(hotel));
}

} // namespace

TIdentityType SeriesByName(const std::string& name) {
    const std::optional<TIdentityType> series = IdentityTypeByName(FromUtf8(name));
    if (!series)
        throw Exception(u"Unknown series '" + FromUtf8(name) +
                        u"' (give a series name such as BILLIDENTITY or a member name such as "
                        u"idtBill)");
    return *series;
}

namespace {

// Holds the number of the last stop signal caught, and 0 while none has come. This is the type a
// signal handler may write.
volatile std::sig_atomic_t StopSignal = 0;

extern "C" void NoteStopSignal(int signal) {
    StopSignal = signal;
}

// SIGTERM and SIGINT end the run after the draw under way; a closed output
// shows as a failed write (EPIPE) rather than ending the process.
class TStopSignals {
public:
    TStopSignals() {
        // The flag is reset so that a signal caught during an earlier run cannot stop this one
        // before its first draw. The handlers in place before are saved in FTerm, FInt and FPipe.
        StopSignal = 0;
        struct sigaction action {};
        action.sa_handler = NoteStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, &FTerm);
        sigaction(SIGINT, &action, &FInt);
        action.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &action, &FPipe);
    }
    ~TStopSignals() {
        // The saved handlers are put back in the destructor, so the signals behave as before once
        // the command returns or throws.
        sigaction(SIGTERM, &FTerm, nullptr);
        sigaction(SIGINT, &FInt, nullptr);
        sigaction(SIGPIPE, &FPipe, nullptr);
    }
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

private:
    struct sigaction FTerm {
    }, FInt{}, FPipe{};
};

String DrawnText(int32_t drawn, int32_t count) {
    return Number(drawn) + u" of " + Number(count) + u" numbers drawn";
}

} // namespace

void NextCommand(std::ostream& out, TIdentityType series, int32_t count, int32_t hotel,
                 bool autoCreate, uint16_t lockTimeOut) {
    // Every check runs before the signals are installed and before any number is drawn, so a
    // refused command draws nothing.
    if (count < 1)
        throw Exception(u"--count must be 1 or more");
    if (hotel != -1)
        RequireKnownHotel(hotel);
    // With autoCreate the existence check is skipped, because the first draw makes the series when
    // it is missing.
    if (!autoCreate && !TIdentityFX::IdentityDrawable(series, hotel, -1))
        throw Exception(SeriesText(series, hotel) +
                        u" does not exist (create it, or draw with --auto-create)");
    const TStopSignals signals;
    TScopedXState state(u"tesvora-identity", false);
    state->SetLockTimeOut(lockTimeOut);
    int32_t drawn = 0;
    // The flag is read before each draw, so a signal that arrives during a draw lets that number
    // be drawn and printed first. drawn counts the numbers printed.
    for (; drawn < count && StopSignal == 0; ++drawn) {
        // Once a number came, the series exists: no further check is needed.
        const int32_t number = autoCreate && drawn == 0
                                   ? TIdentityFX::GetNextAutoCreate(series, hotel, state.Get())
                                   : TIdentityFX::GetNext(series, 1, hotel, -1, Now(), state.Get());
        // The number is committed: it is out before the next one is drawn.
        out << number << '\n';
        out.flush();
        // The failing number was already drawn, so it is counted. With count 10, a failed write of
        // the fourth number reports "4 of 10 numbers drawn".
        if (!out)
            throw Exception(u"The output was closed; " + DrawnText(drawn + 1, count) +
                            u", the last of them could not be printed");
    }
    state.Drop(true);
    // Only a signal ends the loop early. A signal other than SIGINT is reported as SIGTERM, so
    // SIGINT after 3 of 10 draws gives "Interrupted (SIGINT); 3 of 10 numbers drawn, each of them
    // printed".
    if (drawn < count)
        throw Exception(
            String(StopSignal == SIGINT ? u"Interrupted (SIGINT)" : u"Stopped (SIGTERM)") + u"; " +
            DrawnText(drawn, count) + u", each of them printed");
}

bool ExistsCommand(std::ostream& out, TIdentityType series, int32_t hotel) {
    if (hotel != -1)
        RequireKnownHotel(hotel);
    const bool exists = TIdentityFX::IdentityDrawable(series, hotel, -1);
    out << (exists ? "yes" : "no") << '\n';
    return exists;
}

void CreateCommand(std::ostream& out, TIdentityType series, int32_t hotel, int32_t start) {
    // The int32_t maximum is excluded so that the first number drawn, start + 1, still fits in the
    // series. The next number is printed as int64_t.
    if (start < 0 || start >= std::numeric_limits<int32_t>::max())
        throw Exception(u"--start " + Number(start) +
                        u" cannot be used: give the series' last "
                        u"number, from 0 to " +
                        Number(std::numeric_limits<int32_t>::max() - 1));
    if (hotel != -1)
        RequireKnownHotel(hotel);
    if (TIdentityFX::IdentityDrawable(series, hotel, -1))
        throw Exception(SeriesText(series, hotel) + u" exists already");
    TIdentityFX::CreateIdentity(series, hotel, start, nullptr);
    out << ToUtf8(SeriesText(series, hotel)) << " created; the next number is "
        << int64_t{start} + 1 << '\n';
}

void ListCommand(std::ostream& out) {
    TIdentityFX query;
    // The fixed order keeps the rows of one series and hotel together, with the oldest change
    // first.
    query.SetOrderBySQL(u"ORDER BY DBTableName, HotelCustomerNumber, FkDepartment, ChangeDate");
    query.Open();
    out << "series\thotel customer\tdepartment\tlast number\tchanged\n";
    for (; !query.Eof(); query.Next()) {
        TIdentityFieldsAccess& row = query.Properties();
        out << ToUtf8(row.GetDBTableName()) << '\t' << row.GetHotelCustomerNumber() << '\t'
            << row.GetFkDepartment() << '\t' << row.GetIdentityField() << '\t'
            << ToUtf8(FormatDateTime(u"yyyy-mm-dd", row.GetChangeDate())) << '\n';
    }
    query.Close();
}

} // namespace tesvora::tools
