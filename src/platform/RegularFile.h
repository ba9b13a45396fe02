// A regular file opened for writing, for the export files and the daily log.
//
// Opening never blocks and refuses anything that is not a regular file (a
// FIFO, a device, a folder, a socket): writing into such a thing either
// waits forever for a reader or loses the text. Writes go straight to the
// system, without a buffer of their own, and say how many bytes arrived, so
// that a caller with its own buffer knows exactly what reached the file.
//
// Failure is answered, not raised: every operation gives the system's
// description of the failure, or an empty text when it succeeded.
// Ownership: the object owns its handle and closes it when destroyed
// (dropping a failure; call Close to see it). One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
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
    // Writes all bytes unless the system refuses; `written` tells how many
    // arrived before the refusal.
    [[nodiscard]] std::u16string Write(const char* data, size_t size, size_t& written);
    [[nodiscard]] std::u16string Close();
    [[nodiscard]] bool IsOpen() const { return FHandle != InvalidHandle; }
    // OpenNative for appending, Write of all bytes and Close in one: the
    // plain way of AppendToRegularFile below, with `opened` as there.
    [[nodiscard]] std::u16string AppendAndClose(const std::filesystem::path& path,
                                                std::string_view bytes, bool& opened);

    // The text given for something that is not a regular file.
    static constexpr std::u16string_view NotRegularText = u"Not a regular file";

private:
    static constexpr intptr_t InvalidHandle = -1;
    intptr_t FHandle = InvalidHandle;
};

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
