// A regular file opened for writing, for the export files and the daily log.
//
// Opening never blocks and refuses anything that is not a regular file (a
// FIFO, a device, a folder, a socket): writing into such a thing either
// waits forever for a reader or loses the text. Writes go straight to the
// system, without a buffer of their own, and say how many bytes arrived, so
// that a caller with its own buffer knows exactly what reached the file.
//
// A file opened to replace (OpenToReplace) is written under a temporary
// name beside its own (PartialPath) and takes its name only at Close, after
// its bytes reached the device: a process that dies, or a write that fails,
// never leaves a half file under the name that other programs read, and a
// file already there keeps its content until the new one replaces it whole.
//
// Failure is answered, not raised: every operation gives the system's
// description of the failure, or an empty text when it succeeded.
// Ownership: the object owns its handle and closes it when destroyed
// (dropping a failure; call Close to see it); a file opened to replace is
// discarded then, not put in place. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tesvora::platform {

class TRegularFile {
public:
    TRegularFile() = default;
    ~TRegularFile();
    TRegularFile(const TRegularFile&) = delete;
    TRegularFile& operator=(const TRegularFile&) = delete;

    // Opens the file at the framework path for writing, creating it when it
    // does not exist; append continues at its end, otherwise it is emptied.
    // A file that is open is closed first.
    [[nodiscard]] std::u16string Open(std::u16string_view path, bool append);
    // The same for a path already in the system's form (NativePath), for a
    // caller that opens one file again and again.
    [[nodiscard]] std::u16string OpenNative(const std::filesystem::path& path, bool append);
    // Opens a new, empty file under the temporary name of the path (a file
    // that a dead run left there is replaced); the path itself is untouched
    // until Close. Something at the path that is not a regular file is
    // refused as Open refuses it; a symbolic link to a regular file keeps
    // its link, the file it leads to is replaced. On POSIX the new file
    // takes the access rights of the file it replaces.
    [[nodiscard]] std::u16string OpenToReplace(std::u16string_view path);
    [[nodiscard]] std::u16string OpenNativeToReplace(const std::filesystem::path& path);
    // Writes all bytes unless the system refuses; `written` tells how many
    // arrived before the refusal.
    [[nodiscard]] std::u16string Write(const char* data, size_t size, size_t& written);
    // Waits until the bytes written so far are on the device.
    [[nodiscard]] std::u16string Sync();
    // Closes the file. A file opened to replace is first synced, then closed
    // and renamed over its path (on Windows replacing it with write-through;
    // on POSIX the folder is synced after, so that the new name survives a
    // power loss too). A failure before the rename removes the temporary
    // file and leaves the path as it was; a failed rename keeps the complete
    // file under its temporary name and says so.
    [[nodiscard]] std::u16string Close();
    // Closes a file opened to replace and removes it: nothing takes the
    // path's place. Otherwise the same as Close.
    [[nodiscard]] std::u16string Discard();
    [[nodiscard]] bool IsOpen() const { return FHandle != InvalidHandle; }
    // OpenNative for appending, Write of all bytes and Close in one: the
    // plain way of AppendToRegularFile below, with `opened` as there.
    [[nodiscard]] std::u16string AppendAndClose(const std::filesystem::path& path,
                                                std::string_view bytes, bool& opened);

    // The text given for something that is not a regular file.
    static constexpr std::u16string_view NotRegularText = u"Not a regular file";

    // The temporary name under which a file opened to replace the path is
    // written: "~" + name + ".partial" in the same folder ("BR051114.DAT"
    // gives "~BR051114.DAT.partial"), which no pattern for the final names
    // ("BR*.DAT", "BR*") takes in.
    [[nodiscard]] static std::filesystem::path PartialPath(const std::filesystem::path& path);

private:
    // Close of a file opened to replace; the handle is closed already when
    // `error` is not empty.
    [[nodiscard]] std::u16string Publish();
    void ForgetReplace();

    static constexpr intptr_t InvalidHandle = -1;
    intptr_t FHandle = InvalidHandle;
    // Set while a file opened to replace is open: where it is written, and
    // the path it takes at Close.
    std::filesystem::path FPartial;
    std::filesystem::path FTarget;
};

// The steps by which a file reaches the device and, opened to replace, its
// name. Write is every write to the system, Sync the wait for the device,
// Close the closing of the handle, Rename the taking of the name,
// SyncFolder the sync of the folder after it (POSIX only), Remove the
// removal of a temporary file that is not put in place.
enum class TFileStep { Write, Sync, Close, Rename, SyncFolder, Remove };

// Called before each step of a TRegularFile with the path it concerns: the
// temporary file (empty for a file not opened to replace), for Rename the
// final path, for SyncFolder the folder. 0 lets the step
// run; any other value is a system error code (errno on POSIX, a Windows
// error code on Windows) with which the step fails instead, as if the
// system had refused it.
using TFileStepHook = std::function<int(TFileStep step, const std::filesystem::path& path)>;

// For tests only: installs a hook for every file of the process (an empty
// one removes it). Not to be changed while a file is written.
void SetFileStepHook(TFileStepHook hook);
// The implementations' side: the hook's answer, 0 without a hook.
[[nodiscard]] int FileStepHookAnswer(TFileStep step, const std::filesystem::path& path);

// Opens the regular file at a path in the system's form (creating it when it
// does not exist), writes all bytes at its end and closes it: one daily-log
// line, on disk for other processes when the call returns. Other writers
// appending at the same time never overlap it. Nothing blocks, and nothing
// is written into a FIFO, a socket, a terminal, a folder or whatever a
// symbolic link leads to that is not a regular file. On POSIX a device node
// made under the name itself (which takes root) is written to like a file:
// telling it apart would cost a fourth system call on every line.
// `opened` tells whether the file was had at all: false means nothing was
// written and the answer says why; true with a failure means the bytes may
// be partly written. Thread-safe as far as the file system is.
[[nodiscard]] std::u16string AppendToRegularFile(const std::filesystem::path& path,
                                                 std::string_view bytes, bool& opened);

} // namespace tesvora::platform
