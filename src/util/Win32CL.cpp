/*
 * Answers questions about the running environment by handing each one to the platform layer,
 * adding only small local rules. Those rules are trailing separators on folders, probe files for
 * write access, registry-first environment changes and a fallback chain for the terminal name.
 * Every method is static and keeps no state; the unnamed-namespace helpers trim text and cut a
 * path down to its folder.
 */
#include "util/Win32CL.h"

#include <filesystem>
#include <fstream>

#include "platform/Environment.h"
#include "platform/FileVersion.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "util/TextCompare.h"

namespace tesvora {

namespace {

// Every code unit up to and including the space counts as blank, so tabs, line breaks and other
// control characters are trimmed along with spaces.
bool IsBlank(Char c) {
    return c <= u' ';
}

String Trimmed(StringView text) {
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return String(text.substr(b, e - b));
}

// Keeps the path up to and including its last backslash, slash or colon: "C:\data\x.txt" gives
// "C:\data\" and "C:x" gives "C:". A bare file name gives empty text.
String FolderPart(StringView path) {
    size_t slash = path.find_last_of(u"\\/:");
    return slash == StringView::npos ? String() : String(path.substr(0, slash + 1));
}

} // namespace

String TWin32CL::GetModuleName() {
    return platform::ModulePath();
}

String TWin32CL::GetCompName() {
    return platform::ComputerName();
}

String TWin32CL::GetUser() {
    return platform::UserName();
}

int TWin32CL::GetColorDepth() {
    return platform::DisplayColorDepth();
}

String TWin32CL::TempPath() {
    String folder = platform::TempFolder();
    if (folder.empty())
        return folder;
    return folder.back() == u'\\' ? folder : folder + u"\\";
}

bool TWin32CL::HasWriteAccess(StringView APath) {
    try {
        String folder = FolderPart(APath);
        // FolderPart always ends in a separator or a colon, so a backslash is added only after a
        // drive colon: "C:" becomes "C:\". An empty folder leaves the probe name relative to the
        // current directory.
        if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/')
            folder += u"\\";
        std::filesystem::path probe;
        std::error_code ec;
        // A probe name that is taken is never written (the probe is deleted
        // afterwards, which would destroy someone's file): another is drawn.
        for (int attempt = 0;; ++attempt) {
            // Each attempt draws a fresh GUID. Failing to make one answers false without writing
            // anything, and so does reaching attempt 8 after eight names were found taken.
            auto guid = platform::NewGuid();
            if (!guid || attempt == 8)
                return false;
            const auto& b = *guid;
            // The first four GUID bytes are read little-endian into one number: bytes 01 00 00 00
            // give 1, so the probe is "1.tmp" in that folder.
            uint32_t first = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
            probe = platform::NativePath(folder + Ascii(std::to_string(first)) + u".tmp");
            if (!std::filesystem::exists(probe, ec))
                break;
        }
        bool written = false;
        {
            // The stream is scoped so the file is closed before it is removed; a flush that fails
            // counts as no access even when the file opened.
            std::ofstream file(probe, std::ios::binary);
            written = file.is_open() && file.flush().good();
        }
        std::filesystem::remove(probe, ec);
        return written;
    } catch (...) {
        return false;
    }
}

bool TWin32CL::SetEnvironmentVariable(StringView AName, StringView AValue, bool User) {
    if (AName.empty())
        return false;
    // The registry write decides the answer, and the running process is changed only after it
    // succeeds, so a refused write changes neither side.
    bool stored = User ? platform::RegistryWriteString(platform::RegistryRoot::CurrentUser,
                                                       u"Environment", AName, AValue)
                       : platform::RegistryWriteString(
                             platform::RegistryRoot::LocalMachine,
                             u"System\\CurrentControlSet\\Control\\Session Manager\\Environment",
                             AName, AValue);
    if (stored)
        platform::SetProcessEnvironmentVariable(AName, AValue);
    return stored;
}

String TWin32CL::ExpandEnvironmentVars(StringView Str) {
    if (Str.find(u'%') == StringView::npos)
        return String(Str);
    return platform::ExpandEnvironmentText(Str).value_or(String(Str));
}

TVersionNumber TWin32CL::GetFileVersion(StringView AFileName) {
    TVersionNumber result;
    // The two names are requested in this order, so Strings[0] holds the comments and Strings[1]
    // the revision.
    auto info = platform::ReadFileVersion(AFileName, {u"Comments", u"SubVersion Revision"});
    if (!info)
        return result;
    result.V1 = info->Version[0];
    result.V2 = info->Version[1];
    result.V3 = info->Version[2];
    result.V4 = info->Version[3];
    result.Comments = info->Strings[0];
    result.SubVersionRevision = info->Strings[1];
    return result;
}

TProcessEntry TWin32CL::ProcessEntryFromHandle(TWindowHandle AHandle) {
    return platform::ProcessEntryOfWindow(AHandle);
}

TWindowHandle TWin32CL::HandleFromExeFileName(StringView AFileName) {
    if (AFileName.empty())
        return 0;
    return platform::WindowOfExeFile(AFileName);
}

bool TWin32CL::LoadImagesFromRessource(IImageList& AImageList,
                                       const std::vector<String>& AStringList) {
    bool all = true;
    for (const String& name : AStringList) {
        platform::BitmapHandle bitmap = platform::LoadBitmapResource(name);
        if (bitmap == 0) {
            all = false;
            continue;
        }
        AImageList.BeginUpdate();
        // If AddBitmap throws, the bracket is closed and the bitmap released before the exception
        // goes on, so neither the list nor the handle stays open.
        try {
            AImageList.AddBitmap(bitmap);
        } catch (...) {
            AImageList.EndUpdate();
            platform::ReleaseBitmap(bitmap);
            throw;
        }
        AImageList.EndUpdate();
        platform::ReleaseBitmap(bitmap);
    }
    return all;
}

bool TWin32CL::ForceForegroundWindow(TWindowHandle AHandle) {
    platform::ForceForegroundWindow(AHandle);
    return true;
}

String TWin32CL::GetTerminal(StringView LoginTerminal) {
    if (!LoginTerminal.empty())
        return String(LoginTerminal);
    // Only sessions above 1 ask for a remote client name; sessions 0 and 1 go straight to the
    // computer name.
    if (platform::CurrentSessionId() > 1) {
        if (auto client = platform::TerminalClientName()) {
            // Trimmed and upper-cased with Latin-1 folding, so " ws-07 " becomes "WS-07"; an empty
            // result or "LOCALHOST" falls through to the computer name.
            String name = UpperText(Trimmed(*client), TCaseFold::Latin1);
            if (!name.empty() && name != u"LOCALHOST")
                return name;
        }
    }
    String computer = UpperText(Trimmed(platform::ComputerName()), TCaseFold::Latin1);
    return computer.empty() ? String(u"DEFAULT") : computer;
}

} // namespace tesvora
