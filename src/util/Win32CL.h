// TWin32CL: stateless questions to the operating system about the running
// environment: modules, user, computer and terminal names, environment
// variables and their permanent (registry) side, file versions, write access
// and the windows of other programs.
//
// Every operation is class-level and never raises: a failure gives empty
// text, 0, false or a zero version as stated.
//
// Windows uses the system's own calls (see the platform headers). On POSIX:
//   - the computer name is the host name up to its first dot, the user the
//     effective user's login name;
//   - there are no terminal-services sessions: GetTerminal answers the
//     computer name (or the login terminal given);
//   - there is no registry: SetEnvironmentVariable answers false and
//     changes nothing, not even the process's variable;
//   - programs carry no version resource: GetFileVersion answers zeros;
//   - there are no window handles: HandleFromExeFileName answers 0,
//     ProcessEntryFromHandle an empty entry, GetColorDepth 0.
//
// Threads: any thread, except LoadImagesFromRessource and
// ForceForegroundWindow (the main thread: they make user-interface objects).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/DesktopWindows.h"
#include "util/BaseCL.h"
#include "util/Types.h"

// <windows.h> turns this name into SetEnvironmentVariableW; the class member
// keeps its own name.
#ifdef SetEnvironmentVariable
#undef SetEnvironmentVariable
#endif

namespace tesvora {

struct TVersionNumber {
    uint16_t V1 = 0, V2 = 0, V3 = 0, V4 = 0; // most significant first
    String Comments;
    String SubVersionRevision;
};

using TWindowHandle = platform::WindowHandle;
using TProcessEntry = platform::ProcessEntry;

// An image list of the user interface, as the forms' helpers provide it.
// AddBitmap copies the bitmap; the caller releases its own handle.
class IImageList {
public:
    virtual ~IImageList() = default;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void AddBitmap(platform::BitmapHandle bitmap) = 0;
};

// The search state of HandleFromExeFileName.
struct THandleFromExeName {
    String ExeFileName;
    TWindowHandle Handle = 0;
};

class TWin32CL : public TBaseCL {
public:
    // The full file name of this library's own module (not the host's).
    [[nodiscard]] static String GetModuleName();
    // The computer's NetBIOS name; empty on failure.
    [[nodiscard]] static String GetCompName();
    [[nodiscard]] static String GetUser();
    // Bits per pixel of the display.
    [[nodiscard]] static int GetColorDepth();
    // The user's temporary folder with a trailing separator; empty on
    // failure.
    [[nodiscard]] static String TempPath();
    // Whether a file can be created (and removed) in the folder of APath
    // (the folder part, up to its last separator).
    [[nodiscard]] static bool HasWriteAccess(StringView APath);
    // Stores the variable permanently (User: the current user's
    // "Environment" key; else the machine's key "System\CurrentControlSet
    // \Control\Session Manager\Environment") and, when that worked, in the
    // running process. True when the value was stored.
    static bool SetEnvironmentVariable(StringView AName, StringView AValue, bool User);
    // %NAME% references expanded; Str unchanged when expansion fails.
    [[nodiscard]] static String ExpandEnvironmentVars(StringView Str);
    // Fixed file version, and "Comments" and "SubVersion Revision" from the
    // string table of the first translation; zeros and empty texts when the
    // file has none.
    [[nodiscard]] static TVersionNumber GetFileVersion(StringView AFileName);
    // The process owning the window; an empty entry (ProcessID 0) when no
    // process matches.
    [[nodiscard]] static TProcessEntry ProcessEntryFromHandle(TWindowHandle AHandle);
    // The first top-level window of a process whose executable file name
    // equals AFileName without regard to case; 0 when none.
    [[nodiscard]] static TWindowHandle HandleFromExeFileName(StringView AFileName);
    // Appends, in order, the bitmap resource of each name from the program's
    // resources, one update bracket per image. A name without a resource is
    // skipped and the answer is then false (always so on POSIX, whose
    // programs carry no resources, unless the list is empty).
    static bool LoadImagesFromRessource(IImageList& AImageList,
                                        const std::vector<String>& AStringList);
    // Brings a window of another program to the front; always true.
    static bool ForceForegroundWindow(TWindowHandle AHandle);

protected:
    // The workstation the user works at: LoginTerminal when given; else the
    // client name of a remote session (above session 1) unless empty or
    // "LOCALHOST"; else the computer name; "DEFAULT" when nothing answers.
    // Names are trimmed and upper-cased.
    [[nodiscard]] static String GetTerminal(StringView LoginTerminal);
};

} // namespace tesvora
