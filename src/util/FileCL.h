// TFileCL: stateless file, folder and process operations.
//
// Paths are Windows texts with the backslash as separator (on POSIX they
// reach the file system through platform::NativePath, so "\" becomes "/").
// Every operation is class-level. Only GetFirstFixedDrive ("Fixed Drive not
// found"), GetTmpFileName (EInOutError with the system's text) and
// ExecuteWithDOSOutput (ETesvoraException "TFileCL.ExecuteWithDOSOutput:
// Could not execute command line (<line>)!") raise; the others report
// failure through their result: false, -1 or empty text.
//
// Wildcards: "*" and "?" in the last part of a name, matched without regard
// to case; "*.*" matches every name. Folder listings come in name order
// (case-insensitive), the same on every platform. Walks into subfolders do
// not follow symbolic links, so a link cycle cannot trap them.
//
// Processes: see platform/Process.h. On POSIX a program and its parameters
// are split into arguments by the Windows rules and started without a shell;
// only ExecuteDosCommandAndWait hands its text to the command interpreter,
// which is what it is for. File names never become shell text.
//
// The waiting operations process the application's messages while they wait
// and belong to the thread that owns the message queue. Two values are cached
// for the process: TempPath and the main module's file name.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Modules.h"
#include "util/BaseCL.h"
#include "util/Types.h"

namespace tesvora {

// Receives one full file name.
using TProcessFileProc = std::function<void(const String& fileName)>;
using TModuleHandle = platform::ModuleHandle;

class TFileCL : public TBaseCL {
public:
    // ---- searching and information
    // Adds Path + "\" + name for every file (not folder) matching FileName
    // in Path; with SubFolders also below it. With BreakWhenOneFound only
    // the first hit is added and the walk stops there. True when anything
    // was found.
    static bool FileSearch(StringView Path, StringView FileName, bool SubFolders,
                           std::vector<String>& AStrings, bool BreakWhenOneFound);
    // Adds the full name of every file matching root + filemask, processes
    // the application's messages once per folder, then the subfolders depth
    // first when ScanSubFolders. True when anything was added.
    static bool ScanFolder(StringView root, StringView filemask, std::vector<String>& hitlist,
                           bool ScanSubFolders);
    // Every file of APath to the callback, then each subfolder in turn.
    static void ProcessFilesRecursively(StringView APath, const TProcessFileProc& AProcessFileProc);
    // True for an existing file (not a folder), also one that only opening
    // for reading reveals.
    [[nodiscard]] static bool FileExists(StringView AFileName);
    // The size of the first entry matching the name; -1 when none. Sizes
    // above 2 GiB come whole.
    [[nodiscard]] static int64_t FileSize(StringView AFileName);
    // Modification time in the packed DOS date-and-time format; -1 when the
    // file does not exist or cannot be opened, or its date lies outside
    // 1980..2107.
    [[nodiscard]] static int32_t FileAge(StringView AFilename);
    // False when the file does not exist; otherwise true when it cannot be
    // opened for reading and writing with exclusive access.
    [[nodiscard]] static bool FileInUse(StringView AFileName);
    // "c:\" for the first fixed drive; raises Exception "Fixed Drive not
    // found" (always on POSIX, which has no drive letters).
    [[nodiscard]] static String GetFirstFixedDrive();

    // ---- folders and names
    // Resolves a configured folder and creates it when missing; see the
    // .cpp for the rules. Empty when neither the setup nor the default
    // folder can be had.
    [[nodiscard]] static String BuildFullPath(StringView ADefaultPath, StringView ASetupPath,
                                              bool Once);
    // The resolved folder + APathExtension when that exists or can be
    // created, else the resolved folder.
    [[nodiscard]] static String BuildFullPath(StringView ADefaultPath, StringView ASetupPath,
                                              StringView APathExtension);
    // The folder part with "/" as "\", "\.\" collapsed and every "\..\"
    // removed with the folder in front of it: "C:/a/./b/../c/file.txt" gives
    // "C:\a\c\".
    [[nodiscard]] static String ExtractFilePathStripDots(StringView AFilePath);
    // The temporary folder with its trailing separator (cached).
    [[nodiscard]] static String TempPath();
    // The main program's folder without a trailing separator.
    [[nodiscard]] static String AppPath();
    // Handle 0: the main program (cached).
    [[nodiscard]] static String ModuleFileName(TModuleHandle AModuleHandle);
    // Its folder with a trailing separator.
    [[nodiscard]] static String ModuleFilePath(TModuleHandle AModuleHandle);
    // The shell's special folder (CSIDL number); empty when there is none.
    [[nodiscard]] static String SHSpecialFolder(int CSIDL);
    // Creates a uniquely named empty file "uis<unique>.tmp" in APath (the
    // temporary folder when empty) and answers its name with the extension
    // replaced by AExt; the answered name does not exist yet (unless AExt is
    // ".tmp"). Raises EInOutError with the system's text.
    [[nodiscard]] static String GetTmpFileName(StringView AExt, StringView APath);
    // The folder dialog; true and the chosen folder when the user picks one.
    static bool FolderBrowseFor(StringView ACaption, String& AFolder);

    // ---- copying, moving, deleting
    // ASource is a folder with a file mask; every matching file is copied
    // (moved) to ADestination + its name, or onto ADestination itself when
    // that names a file rather than a folder. Every file is tried; false if
    // any failed. With Overwrite an existing target is replaced (a
    // read-only one too); without, it stays and counts as a failure.
    static bool CopyFiles(StringView ASource, StringView ADestination, bool Overwrite);
    static bool MoveFiles(StringView ASource, StringView ADestination);
    static bool FileCopy(StringView SourceFileName, StringView TargetFileName, bool Overwrite);
    // Dest without a folder is taken in From's folder.
    static bool RenameFiles(StringView From, StringView Dest);
    // Deletes a file or folder silently; AAllowUndo sends it to the recycle
    // bin.
    static bool DeleteFolder(StringView AFolderName, bool AAllowUndo);
    static bool DeleteFolderToRecycleBin(StringView AFolderName);
    // False when the file does not exist.
    static bool DeleteFileToRecycleBin(StringView AFileName);

    // ---- running programs
    // Starts AFileName with AParameters, or, without parameters, the program
    // associated with the document AFileName; waits when Wait. True when the
    // exit code is 1 (without Wait it counts as 1) or the document is an
    // .EML, .MSG, .DOCX or .RTF file.
    static bool ExecuteAndWait(StringView AFileName, StringView AParameters, int nCmdShow,
                               bool Wait);
    // Runs the command line hidden and collects its standard output and
    // error as 8-bit text; true once it has ended.
    static bool ExecuteWithDOSOutput(StringView CommandLine, String& Output);
    // Runs the command line and waits, processing messages. ReturnCode: the
    // exit code, or the system's error code when it could not start
    // (result false). A quit message stops the wait: result false,
    // ReturnCode 1223 (cancelled), and the quit message is posted again for
    // the host. Timeout is accepted and not used.
    static bool WinExecAndWait32(StringView FileName, int Visibility, uint32_t& ReturnCode,
                                 uint32_t Timeout);
    // The command interpreter (COMSPEC /C, POSIX /bin/sh -c) with cmdline,
    // through the same wait.
    static bool ExecuteDosCommandAndWait(StringView cmdline, bool hidden, uint32_t& ExitCode,
                                         uint32_t Timeout);
    // Hands the document to the named printer; true when the request was
    // accepted.
    static bool PrintDocument(StringView ADocFileName, StringView APrinterName);
};

} // namespace tesvora
