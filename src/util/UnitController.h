// Unit controllers: the ordered start-up and shut-down of the framework's
// units.
//
// A unit with process-wide start-up or shut-down work declares, in its own
// .cpp, a class with two static routines and registers it:
//
//     namespace {
//     class TUnitController {
//     public:
//         static void Initialization();
//         static void Finalization();
//     };
//     const TUnitRegistration Registration{
//         {u"TesvoraBroadcaster", UnitPlace::TesvoraBroadcaster,
//          &TUnitController::Initialization, &TUnitController::Finalization,
//          InitAttribute(-6), DoneAttribute(9)}};
//     } // namespace
//
// The library starts every registered unit once, on first use
// (EnsureUnitsStarted, which the process-wide accessors call), in ascending
// place; units of the same place start in name order. Shut-down
// (ShutdownUnits, at unload) finalises the started units in the reverse order
// of their start. After shut-down nothing starts again.
//
// A unit registered after start-up (its object file loaded late) starts at
// once; one registered after shut-down never starts. The registration lives
// in the unit's .cpp beside the code it starts, so the linker keeps it
// whenever that code is used.
//
// InitAttribute and DoneAttribute carry each unit's published ranks; the
// library records them but orders by place.
//
// Failure: an Initialization that raises stops the start-up; the error
// reaches the caller as ETesvoraException "TUnitControllers.Startup: <unit>:
// <message>" and that unit and the ones after it stay unstarted (the next
// EnsureUnitsStarted tries again). A Finalization that raises does not stop
// the others; ShutdownUnits returns the failures.
//
// Threads: registration, start-up and shut-down are serialised by one lock;
// a unit's Initialization may itself reach EnsureUnitsStarted (it returns at
// once while the start-up runs).
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "util/Types.h"

namespace tesvora {

// Places in the library's start-up order; shut-down runs the other way:
// business modules, then the broadcaster, then the settings, the pool with
// its state collection, the global definitions and the log. The gaps leave
// room for units between them.
namespace UnitPlace {
inline constexpr int FileLog = 100;
inline constexpr int DataSetCL = 200;
inline constexpr int Query = 300;
inline constexpr int DatabaseDefinition = 400;
inline constexpr int Poolable = 500;
inline constexpr int HotelSetup = 600;
inline constexpr int TesvoraBroadcaster = 700;
inline constexpr int BusinessModules = 800;
} // namespace UnitPlace

// The marker of unit controllers and its ranked forms.
class UnitControllerAttribute {};
class TCommonAttribute : public UnitControllerAttribute {
public:
    explicit constexpr TCommonAttribute(int index) : FIndex(index) {}
    [[nodiscard]] constexpr int Index() const { return FIndex; }

private:
    int FIndex;
};
class InitAttribute : public TCommonAttribute {
public:
    using TCommonAttribute::TCommonAttribute;
};
class DoneAttribute : public TCommonAttribute {
public:
    using TCommonAttribute::TCommonAttribute;
};

struct TUnitControllerInfo {
    String UnitName;
    int Place = 0;
    void (*Initialization)() = nullptr; // either may be empty
    void (*Finalization)() = nullptr;
    std::optional<InitAttribute> Init;
    std::optional<DoneAttribute> Done;
};

class TUnitControllers {
public:
    TUnitControllers() = default;
    TUnitControllers(const TUnitControllers&) = delete;
    TUnitControllers& operator=(const TUnitControllers&) = delete;

    // The library's own list.
    static TUnitControllers& Library();

    void Register(TUnitControllerInfo unit);
    void Startup();
    [[nodiscard]] std::vector<String> Shutdown();

    [[nodiscard]] bool Started() const;
    [[nodiscard]] bool ShutDown() const;
    // Names of the started units, in start order.
    [[nodiscard]] std::vector<String> StartedUnits() const;

private:
    void StartUnit(TUnitControllerInfo& unit);

    mutable std::recursive_mutex FLock;
    std::vector<TUnitControllerInfo> FPending;
    std::vector<TUnitControllerInfo> FStarted;
    bool FStarting = false;
    bool FStartupDone = false;
    bool FShutDown = false;
    // Started with nothing pending, or shut down: Startup has nothing to do.
    std::atomic<bool> FQuiet = false;
};

// Registers a unit with the library's list during static initialisation.
class TUnitRegistration {
public:
    explicit TUnitRegistration(TUnitControllerInfo unit);
};

void EnsureUnitsStarted();
[[nodiscard]] std::vector<String> ShutdownUnits();

// Starts the units on construction and shuts them down on destruction: for a
// program's main (the command-line host) or a test's environment.
class TUnitLifetime {
public:
    TUnitLifetime();
    ~TUnitLifetime();
    TUnitLifetime(const TUnitLifetime&) = delete;
    TUnitLifetime& operator=(const TUnitLifetime&) = delete;
};

// The one process-wide critical section of the framework, recursive like the
// platform's critical sections.
std::recursive_mutex& UnitCriticalSection();

} // namespace tesvora
