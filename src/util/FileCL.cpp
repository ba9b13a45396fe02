/*
 * File, folder and process helpers for TFileCL, built on std::filesystem and the platform layer,
 * with paths written using backslashes. Private helpers split names into folder, name and
 * extension, match wildcard masks case-insensitively, and list a folder as sorted TEntry records.
 * Matching combines these, so searches, sizes, copies and moves all resolve a "folder\mask" text
 * the same way. Recursive walks are depth-first and skip symbolic links. The process functions
 * start a child through the platform layer, then either poll it while handling pending messages or
 * block until it ends.
 */
#include "util/FileCL.h"

#include <algorithm>
#include <filesystem>

#include "platform/AnsiCodePage.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "platform/UserInterface.h"
#include "util/Exceptions.h"
#include "util/TextCompare.h"

namespace fs = std::filesystem;

namespace tesvora {

namespace {

// ------------------------------------------------------------ name helpers

bool IsSeparator(Char c) {
    // Both separators are accepted here, and "/" is never turned into "\" or the other way round.
    return c == u'\\' || c == u'/';
}

// An empty path stays empty instead of becoming "\", so a later name is relative to the current
// folder.
String WithTrailingSeparator(StringView path) {
    String out(path);
    if (!out.empty() && !IsSeparator(out.back()))
        out += u"\\";
    return out;
}

String WithoutTrailingSeparator(StringView path) {
    String out(path);
    // Stops at one character, so a bare "\" root is kept.
    while (out.size() > 1 && IsSeparator(out.back()))
        out.pop_back();
    return out;
}

// Up to and including the last separator (or the drive colon).
String FolderPart(StringView path) {
    // "C:\a\b.txt" gives "C:\a\", and "C:x.txt" gives "C:". A bare name gives an empty folder.
    size_t cut = path.find_last_of(u"\\/:");
    return cut == StringView::npos ? String() : String(path.substr(0, cut + 1));
}

String NamePart(StringView path) {
    size_t cut = path.find_last_of(u"\\/:");
    return String(cut == StringView::npos ? path : path.substr(cut + 1));
}

// The extension with its dot, "" when the name has none.
String ExtensionPart(StringView path) {
    // Only the name part is searched, so a dot in a folder name is never taken as an extension.
    String name = NamePart(path);
    size_t dot = name.rfind(u'.');
    return dot == String::npos ? String() : name.substr(dot);
}

String ChangeExtension(StringView path, StringView ext) {
    String name = NamePart(path);
    size_t dot = name.rfind(u'.');
    // "C:\x\report.txt" with ".csv" becomes "C:\x\report.csv", while a name without a dot simply
    // gets the extension appended.
    String folder(path.substr(0, path.size() - name.size()));
    return folder + (dot == String::npos ? name : name.substr(0, dot)) + String(ext);
}

// Backtracking matcher. "?" matches any single unit, and a run of "*" is collapsed and then tried
// against every possible rest of the name, including an empty one. Other units compare after
// Latin-1 upper-case folding.
bool MatchFrom(StringView mask, size_t m, StringView name, size_t n) {
    while (m < mask.size()) {
        Char c = mask[m];
        if (c == u'*') {
            while (m < mask.size() && mask[m] == u'*')
                ++m;
            if (m == mask.size())
                return true;
            for (size_t k = n; k <= name.size(); ++k)
                if (MatchFrom(mask, m, name, k))
                    return true;
            return false;
        }
        if (n == name.size())
            return false;
        if (c != u'?' && FoldUpper(c, TCaseFold::Latin1) != FoldUpper(name[n], TCaseFold::Latin1))
            return false;
        ++m;
        ++n;
    }
    // The mask is used up, so the name must be too; "a?" does not match "abc".
    return n == name.size();
}

// The system's wildcard rules: "*.*" is everything, and "name.*" also
// matches "name" without an extension.
bool MatchesMask(StringView mask, StringView name) {
    if (mask == u"*.*" || mask == u"*")
        return true;
    if (MatchFrom(mask, 0, name, 0))
        return true;
    // Lets "data.*" match a file named "data" that has no extension, as well as "data.txt".
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == u".*" &&
        name.find(u'.') == StringView::npos)
        return MatchFrom(mask.substr(0, mask.size() - 2), 0, name, 0);
    return false;
}

bool HasWildcards(StringView text) {
    return text.find_first_of(u"*?") != StringView::npos;
}

// ---------------------------------------------------------- folder listing

struct TEntry {
    String Name;
    bool Folder = false;
    bool Link = false;
    int64_t Size = 0;
};

std::vector<TEntry> ListFolder(StringView folder) {
    std::vector<TEntry> entries;
    std::error_code ec;
    fs::path native = platform::NativePath(folder.empty() ? StringView(u".") : folder);
    // A listing error ends the loop quietly, so a missing folder yields an empty list. An empty
    // folder text means the current folder.
    for (fs::directory_iterator it(native, ec), end; !ec && it != end; it.increment(ec)) {
        TEntry e;
        e.Name = FromUtf8(it->path().filename().string());
        std::error_code sc;
        e.Link = it->is_symlink(sc);
        e.Folder = it->is_directory(sc);
        if (!e.Folder) {
            auto size = it->file_size(sc);
            // A size that cannot be read is recorded as 0 rather than failing the listing.
            e.Size = sc ? 0 : static_cast<int64_t>(size);
        }
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
        const int order = CompareText(a.Name, b.Name, TCaseFold::Latin1);
        // Names are sorted case-insensitively, and names equal under folding are ordered by raw
        // code units, so the order never depends on the listing.
        return order != 0 ? order < 0 : a.Name < b.Name;
    });
    return entries;
}

// The entries of a "folder\mask" text; a name without wildcards is looked
// up directly.
std::vector<TEntry> Matching(StringView pattern) {
    String folder = FolderPart(pattern);
    String mask = NamePart(pattern);
    std::vector<TEntry> out;
    if (mask.empty())
        return out;
    // A name without wildcards is checked with one status call. The entry keeps the name as
    // written, not the case stored on disk.
    if (!HasWildcards(mask)) {
        std::error_code ec;
        fs::path native = platform::NativePath(pattern);
        auto status = fs::status(native, ec);
        if (ec || !fs::exists(status))
            return out;
        TEntry e;
        e.Name = mask;
        e.Folder = fs::is_directory(status);
        if (!e.Folder) {
            auto size = fs::file_size(native, ec);
            e.Size = ec ? 0 : static_cast<int64_t>(size);
        }
        out.push_back(std::move(e));
        return out;
    }
    for (TEntry& e : ListFolder(folder))
        if (MatchesMask(mask, e.Name))
            out.push_back(std::move(e));
    return out;
}

std::vector<String> Subfolders(StringView folder) {
    std::vector<String> out;
    for (TEntry& e : ListFolder(folder))
        if (e.Folder && !e.Link && e.Name != u"." && e.Name != u"..")
            out.push_back(std::move(e.Name));
    return out;
}

bool FolderExists(StringView path) {
    std::error_code ec;
    return fs::is_directory(platform::NativePath(path), ec);
}

String ExecutableFolder() {
    return FolderPart(platform::ExecutablePath());
}

// Leading and trailing separators of configured texts are the rules' own;
// everything else is passed through unchanged.
String ResolveSetupPath(StringView ASetupPath) {
    // The first backslash being the third character marks a drive path such as "C:\Export".
    if (ASetupPath.size() >= 3 && ASetupPath.find(u'\\') == 2)
        return WithTrailingSeparator(ASetupPath); // drive path "C:\Export"
    // Everything before the first double backslash is dropped: "x\\srv\share" resolves to
    // "\\srv\share\".
    size_t unc = ASetupPath.find(u"\\\\");
    if (unc != StringView::npos)
        return WithTrailingSeparator(ASetupPath.substr(unc)); // network path
    if (platform::IsPosixAbsolutePath(ASetupPath))
        return WithTrailingSeparator(ASetupPath);
    // front() needs a non-empty text; BuildFullPath only calls this with one.
    if (ASetupPath.front() == u'\\')
        return WithTrailingSeparator(ExecutableFolder() + String(ASetupPath.substr(1)));
    return WithTrailingSeparator(ExecutableFolder() + String(ASetupPath));
}

// Missing parents are created too. Success is judged by checking afterwards, since
// create_directories reports its errors through ec.
bool EnsureFolder(StringView folder) {
    std::error_code ec;
    fs::path native = platform::NativePath(folder);
    if (fs::is_directory(native, ec))
        return true;
    fs::create_directories(native, ec);
    return fs::is_directory(native, ec);
}

// ------------------------------------------------------------ copy / move

// ADestination names a file unless it is an existing folder or ends with a
// separator.
String TargetFor(StringView destination, StringView name) {
    // An empty destination gives just the name, which is relative to the current folder.
    if (destination.empty() || IsSeparator(destination.back()) || FolderExists(destination))
        return WithTrailingSeparator(destination) + String(name);
    return String(destination);
}

template <class F> bool ForEachMatchingFile(StringView source, StringView destination, F action) {
    String folder = FolderPart(source);
    bool ok = true;
    // Only files are acted on. The overall result is false if any single action failed, but the
    // remaining files are still processed.
    for (const TEntry& e : Matching(source)) {
        if (e.Folder || e.Name == u"." || e.Name == u"..")
            continue;
        if (!action(folder + e.Name, TargetFor(destination, e.Name)))
            ok = false;
    }
    return ok;
}

// ----------------------------------------------------------------- waiting

constexpr uint32_t ErrorCancelled = 1223;

// A child that could not start returns the platform's error code. A quit request during the wait
// returns ErrorCancelled, and a normal end returns the child's exit code with true.
bool WaitForStarted(platform::StartResult started, uint32_t& ReturnCode) {
    ReturnCode = 0;
    if (!started.Child) {
        ReturnCode = started.ErrorCode;
        return false;
    }
    if (started.Child->WaitProcessingMessages() ==
        platform::ChildProcess::WaitOutcome::QuitRequested) {
        ReturnCode = ErrorCancelled;
        return false;
    }
    ReturnCode = started.Child->ExitCode();
    return true;
}

} // namespace

// ------------------------------------------------- searching and information

bool TFileCL::FileSearch(StringView Path, StringView FileName, bool SubFolders,
                         std::vector<String>& AStrings, bool BreakWhenOneFound) {
    // Paths are built as base + "\" + name, so a trailing separator on Path is removed first to
    // avoid doubling it.
    const String base = WithoutTrailingSeparator(Path);
    bool found = false;
    for (const TEntry& e : Matching(base + u"\\" + String(FileName))) {
        if (e.Folder)
            continue;
        AStrings.push_back(base + u"\\" + e.Name);
        found = true;
        if (BreakWhenOneFound)
            break;
    }
    // Subfolders are skipped once a match is found and only one is wanted; otherwise every match
    // is appended depth-first.
    if (SubFolders && !(BreakWhenOneFound && found)) {
        for (const String& sub : Subfolders(base)) {
            // The recursive call is written before "|| found" so that it still runs when an
            // earlier match already made found true.
            found = FileSearch(base + u"\\" + sub, FileName, true, AStrings, BreakWhenOneFound) ||
                    found;
            if (BreakWhenOneFound && found)
                break;
        }
    }
    return found;
}

bool TFileCL::ScanFolder(StringView root, StringView filemask, std::vector<String>& hitlist,
                         bool ScanSubFolders) {
    const String folder = WithTrailingSeparator(root);
    bool added = false;
    // Entries are collected only if they are not folders and FileExists confirms them.
    for (const TEntry& e : Matching(folder + String(filemask))) {
        String full = folder + e.Name;
        if (!e.Folder && FileExists(full)) {
            hitlist.push_back(full);
            added = true;
        }
    }
    // Pending messages are handled once per folder, between its own files and its subfolders.
    platform::ProcessMessages();
    if (ScanSubFolders)
        for (const String& sub : Subfolders(folder))
            added = ScanFolder(folder + sub, filemask, hitlist, true) || added;
    return added;
}

void TFileCL::ProcessFilesRecursively(StringView APath, const TProcessFileProc& AProcessFileProc) {
    const String base = WithoutTrailingSeparator(APath);
    std::vector<String> folders;
    // All files of a folder are handed to the callback before any subfolder is entered. The walk
    // still runs when no callback is set.
    for (const TEntry& e : ListFolder(base)) {
        if (e.Name == u"." || e.Name == u"..")
            continue;
        if (e.Folder) {
            if (!e.Link)
                folders.push_back(e.Name);
        } else if (AProcessFileProc) {
            AProcessFileProc(base + u"\\" + e.Name);
        }
    }
    for (const String& sub : folders)
        ProcessFilesRecursively(base + u"\\" + sub, AProcessFileProc);
}

bool TFileCL::FileExists(StringView AFileName) {
    if (AFileName.empty())
        return false;
    std::error_code ec;
    auto status = fs::status(platform::NativePath(AFileName), ec);
    // A path that exists and is not a folder counts as a file. Otherwise the platform decides
    // whether the file can be opened for reading.
    if (!ec && fs::exists(status) && !fs::is_directory(status))
        return true;
    return platform::CanOpenForReading(AFileName);
}

int64_t TFileCL::FileSize(StringView AFileName) {
    if (AFileName.empty())
        return -1;
    std::error_code ec;
    // The path is made absolute first; if that fails, the text is used as given. With a wildcard
    // mask, the size is that of the first match in sorted order, and -1 means no match.
    String expanded = platform::FrameworkPath(fs::absolute(platform::NativePath(AFileName), ec));
    std::vector<TEntry> hits = Matching(ec ? String(AFileName) : expanded);
    return hits.empty() ? -1 : hits.front().Size;
}

int32_t TFileCL::FileAge(StringView AFilename) {
    auto t = platform::FileModifiedTime(AFilename);
    // The packed format stores the year as an offset from 1980 in seven bits, so only 1980..2107
    // fit.
    if (!t || t->Year < 1980 || t->Year > 2107)
        return -1;
    // The date goes into the high 16 bits as year-1980 (bits 9–15), month (5–8) and day (0–4). The
    // time goes into the low 16 bits as hour, minute and seconds halved, so odd seconds are lost.
    uint32_t date = static_cast<uint32_t>((t->Year - 1980) << 9 | t->Month << 5 | t->Day);
    uint32_t time = static_cast<uint32_t>(t->Hour << 11 | t->Minute << 5 | t->Second / 2);
    return static_cast<int32_t>(date << 16 | time);
}

bool TFileCL::FileInUse(StringView AFileName) {
    if (!FileExists(AFileName))
        return false;
    return platform::FileLockedByOthers(AFileName);
}

String TFileCL::GetFirstFixedDrive() {
    std::vector<Char> letters = platform::FixedDriveLetters();
    if (letters.empty())
        throw Exception(u"Fixed Drive not found");
    // The first letter the platform reports is used, returned as "X:\".
    return String(1, letters.front()) + u":\\";
}

// --------------------------------------------------------- folders and names

// The rules, on the setup folder from the settings:
//  1. a drive path (its first backslash is the third character) is used as
//     it stands; on POSIX so is an absolute path ("/srv/export");
//  2. a text with a double backslash is a network path, used from there on;
//  3. an empty setup folder falls back to the default folder;
//  4. a leading backslash, or none, places it below the executable's folder.
// The folder is created with its parents when missing; when it cannot be
// had, the default folder is tried once (unless Once), else empty.
String TFileCL::BuildFullPath(StringView ADefaultPath, StringView ASetupPath, bool Once) {
    try {
        if (ASetupPath.empty())
            return ADefaultPath.empty() ? String() : BuildFullPath(u"", ADefaultPath, false);
        String folder = ResolveSetupPath(ASetupPath);
        if (EnsureFolder(folder))
            return folder;
        // A failed folder falls back to the default once. The retry has an empty default, so it
        // cannot fall back again.
        if (!Once && !ADefaultPath.empty())
            return BuildFullPath(u"", ADefaultPath, true);
        return String();
    } catch (...) {
        return String();
    }
}

String TFileCL::BuildFullPath(StringView ADefaultPath, StringView ASetupPath,
                              StringView APathExtension) {
    // The extension folder is created below the resolved base. If it cannot be had, the base
    // folder is returned, and an empty base stays empty.
    String folder = BuildFullPath(ADefaultPath, ASetupPath, false);
    if (folder.empty() || APathExtension.empty())
        return folder;
    try {
        String extended = WithTrailingSeparator(folder + String(APathExtension));
        return EnsureFolder(extended) ? extended : folder;
    } catch (...) {
        return folder;
    }
}

String TFileCL::ExtractFilePathStripDots(StringView AFilePath) {
    String path(AFilePath);
    // Separators are normalised before FolderPart, so the result always uses backslashes and loses
    // the file name.
    std::replace(path.begin(), path.end(), u'/', u'\\');
    path = FolderPart(path);
    for (size_t at; (at = path.find(u"\\.\\")) != String::npos;)
        path.erase(at + 1, 2); // "\.\" becomes "\"
    // Each "\..\" removes itself and the folder before it: "C:\a\b\..\c\" becomes "C:\a\c\". At
    // the start ("\..\x\"), only the "..\" is dropped so that the root stays.
    for (size_t at; (at = path.find(u"\\..\\")) != String::npos;) {
        size_t before = at == 0 ? String::npos : path.rfind(u'\\', at - 1);
        if (before == String::npos)
            path.erase(at + 1, 3); // nothing in front to remove: keep the root
        else
            path.erase(before + 1, at + 4 - (before + 1));
    }
    return path;
}

String TFileCL::TempPath() {
    // Computed on the first call and kept for the life of the process; later changes to the
    // temporary folder are not seen.
    static const String path = [] {
        String folder = platform::TempFolder();
        return folder.empty() ? folder : WithTrailingSeparator(folder);
    }();
    return path;
}

String TFileCL::AppPath() {
    return WithoutTrailingSeparator(FolderPart(ModuleFileName(0)));
}

String TFileCL::ModuleFileName(TModuleHandle AModuleHandle) {
    // Handle 0 stands for the main module, whose name is looked up once and cached.
    if (AModuleHandle == 0) {
        static const String main = platform::ModuleFileNameOf(0);
        return main;
    }
    return platform::ModuleFileNameOf(AModuleHandle);
}

String TFileCL::ModuleFilePath(TModuleHandle AModuleHandle) {
    return FolderPart(ModuleFileName(AModuleHandle));
}

String TFileCL::SHSpecialFolder(int CSIDL) {
    return platform::SpecialFolder(CSIDL);
}

String TFileCL::GetTmpFileName(StringView AExt, StringView APath) {
    const String folder = APath.empty() ? TempPath() : String(APath);
    // The created "uis....tmp" reserves the number; the answered name must
    // not be a file that exists already, or the caller would overwrite it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        platform::TempFileResult created = platform::CreateTempFile(folder, u"uis");
        if (!created.Ok)
            throw EInOutError(created.Error);
        String name = ChangeExtension(created.Name, AExt);
        // The name is accepted if the extension did not change or if no file of the new name
        // exists. Otherwise the created file is removed and another number is tried, up to 100
        // times.
        if (name == created.Name || !FileExists(name))
            return name;
        platform::RemoveFile(created.Name);
    }
    throw EInOutError(u"No unique temporary file name in " + folder);
}

bool TFileCL::FolderBrowseFor(StringView ACaption, String& AFolder) {
    return platform::BrowseForFolder(ACaption, AFolder);
}

// ---------------------------------------------------- copying, moving, deleting

bool TFileCL::CopyFiles(StringView ASource, StringView ADestination, bool Overwrite) {
    return ForEachMatchingFile(ASource, ADestination,
                               [Overwrite](const String& from, const String& to) {
                                   // Copying over the target keeps it until the
                                   // new copy is there; only its attributes go.
                                   if (Overwrite && FileExists(to))
                                       platform::ClearAttributes(to);
                                   return platform::CopyFileTo(from, to, !Overwrite);
                               });
}

bool TFileCL::MoveFiles(StringView ASource, StringView ADestination) {
    return ForEachMatchingFile(ASource, ADestination, [](const String& from, const String& to) {
        return platform::MoveFileTo(from, to);
    });
}

bool TFileCL::FileCopy(StringView SourceFileName, StringView TargetFileName, bool Overwrite) {
    return platform::CopyFileTo(SourceFileName, TargetFileName, !Overwrite);
}

bool TFileCL::RenameFiles(StringView From, StringView Dest) {
    String target(Dest);
    String folder = FolderPart(From);
    // A destination without a folder is placed in the source's folder: "C:\in\a.txt" to "b.txt"
    // renames to "C:\in\b.txt".
    if (!folder.empty() && FolderPart(Dest).empty())
        target = folder + target;
    return platform::ShellRename(From, target);
}

bool TFileCL::DeleteFolder(StringView AFolderName, bool AAllowUndo) {
    return platform::ShellDelete(AFolderName, AAllowUndo);
}

bool TFileCL::DeleteFolderToRecycleBin(StringView AFolderName) {
    return DeleteFolder(AFolderName, true);
}

bool TFileCL::DeleteFileToRecycleBin(StringView AFileName) {
    // Deletion goes through DeleteFolder with undo enabled, and only after FileExists confirms the
    // file.
    return FileExists(AFileName) && DeleteFolder(AFileName, true);
}

// ---------------------------------------------------------- running programs

bool TFileCL::ExecuteAndWait(StringView AFileName, StringView AParameters, int nCmdShow,
                             bool Wait) {
    const String ext = UpperText(ExtensionPart(AFileName), TCaseFold::Latin1);
    // For these extensions the call reports success whatever happens to the program.
    const bool alwaysTrue = ext == u".EML" || ext == u".MSG" || ext == u".DOCX" || ext == u".RTF";

    String program, parameter;
    bool fromDocument = AParameters.empty();
    // With no parameters the file is a document opened by its associated program; otherwise
    // AFileName is the program and the parameters are passed as given.
    if (fromDocument) {
        auto associated = platform::AssociatedProgram(AFileName);
        program = associated.value_or(String());
        parameter = String(AFileName);
    } else {
        program = String(AFileName);
        parameter = String(AParameters);
    }
    // Some extensions get their own argument form: ".EML" gets a "/eml:" prefix, ".MSG" becomes /f
    // "name", and ".XLS" is wrapped in quotes. Other documents are quoted by the platform.
    if (ext == u".EML")
        parameter = u"/eml:" + parameter;
    else if (ext == u".MSG")
        parameter = u"/f \"" + parameter + u"\"";
    else if (ext == u".XLS")
        parameter = u"\"" + parameter + u"\"";
    else if (fromDocument)
        parameter = platform::QuoteArgument(parameter); // a name with blanks stays one name

    int64_t exitCode = -1;
    // If no associated program is found, nothing is started and exitCode stays -1, so the result
    // is false unless the extension is in the always-true list.
    if (!program.empty()) {
        platform::StartOptions options;
        options.ShowWindow = nCmdShow;
        options.NewConsole = true;
        String line = platform::QuoteArgument(program);
        if (!parameter.empty())
            line += u" " + parameter;
        platform::StartResult started = platform::StartCommandLine(line, options);
        if (started.Child) {
            if (Wait) {
                // The wait is done in slices, with pending messages handled between them so the
                // caller's interface keeps responding.
                while (!started.Child->Wait(500))
                    platform::ProcessMessages();
                exitCode = started.Child->ExitCode();
            } else {
                // Without waiting, a started child counts as exit code 1, the only code that means
                // success here.
                exitCode = 1;
            }
        }
    }
    return exitCode == 1 || alwaysTrue;
}

bool TFileCL::ExecuteWithDOSOutput(StringView CommandLine, String& Output) {
    Output.clear();
    platform::StartOptions options;
    options.ShowWindow = platform::ShowHidden;
    options.NewConsole = false;
    options.CaptureOutput = true;
    platform::StartResult started = platform::StartCommandLine(CommandLine, options);
    if (!started.Child)
        throw ETesvoraException(u"TFileCL", u"ExecuteWithDOSOutput",
                                u"Could not execute command line (" + String(CommandLine) + u")!");
    char chunk[255];
    // Output is read until ReadOutput returns 0. Each chunk is converted from the ANSI code page
    // as it arrives, and the child is waited for afterwards.
    for (size_t n; (n = started.Child->ReadOutput(chunk, sizeof chunk)) > 0;)
        Output += platform::Utf16FromAnsi(std::string_view(chunk, n));
    started.Child->Wait(platform::ChildProcess::Forever);
    // Once the child has started, the result is always true, whatever exit code it ends with.
    return true;
}

bool TFileCL::WinExecAndWait32(StringView FileName, int Visibility, uint32_t& ReturnCode,
                               uint32_t /*Timeout*/) {
    platform::StartOptions options;
    // The command line goes to the platform as a whole; WaitForStarted then fills ReturnCode.
    options.ShowWindow = Visibility;
    options.NewConsole = true;
    return WaitForStarted(platform::StartCommandLine(FileName, options), ReturnCode);
}

bool TFileCL::ExecuteDosCommandAndWait(StringView cmdline, bool hidden, uint32_t& ExitCode,
                                       uint32_t /*Timeout*/) {
    platform::StartOptions options;
    // The command runs through the platform's command interpreter, either hidden or in a normal
    // window.
    options.ShowWindow = hidden ? platform::ShowHidden : platform::ShowNormal;
    options.NewConsole = true;
    return WaitForStarted(platform::StartInterpreterCommand(cmdline, options), ExitCode);
}

bool TFileCL::PrintDocument(StringView ADocFileName, StringView APrinterName) {
    return platform::PrintDocumentTo(ADocFileName, APrinterName);
}

} // namespace tesvora
