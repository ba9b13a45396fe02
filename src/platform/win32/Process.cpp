/*
 * Starts and watches child processes on Windows. StartCommandLine hands a command line to
 * CreateProcessW, optionally joining the child's standard output and error into one pipe whose
 * read end the returned ChildProcess keeps; the ChildProcess then waits, pumps messages while
 * waiting, reads output and reports the exit code, closing its handles when destroyed.
 * StartInterpreterCommand runs a command through the command interpreter, and the shell helpers
 * find a document's associated program or print to a named printer after asking the spooler for
 * its driver and port.
 */
#include "platform/Process.h"

#include <algorithm>

#include <windows.h>

#include <shellapi.h>

#include "platform/Environment.h"
#include "platform/win32/WideText.h"

namespace tesvora::platform {

// Owns the process handle and, when output is captured, the pipe's read end; both are closed when
// the ChildProcess is destroyed.
struct ChildProcess::Impl {
    HANDLE Process = nullptr;
    HANDLE Output = nullptr;
    DWORD Pid = 0;

    ~Impl() {
        if (Output != nullptr)
            CloseHandle(Output);
        if (Process != nullptr)
            CloseHandle(Process);
    }
};

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : FImpl(std::move(impl)) {}

ChildProcess::~ChildProcess() = default;

// True only when the process ended within the time; a timeout or a failed wait both give false.
bool ChildProcess::Wait(unsigned milliseconds) {
    return WaitForSingleObject(FImpl->Process, milliseconds) == WAIT_OBJECT_0;
}

ChildProcess::WaitOutcome ChildProcess::WaitProcessingMessages() {
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &FImpl->Process, FALSE, INFINITE, QS_ALLINPUT);
        // WAIT_OBJECT_0 plus 1 means messages arrived; any other result leaves the loop.
        if (r != WAIT_OBJECT_0 + 1)
            return WaitOutcome::Ended; // ended, or the wait itself failed
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The quit message is posted again so the caller's own message loop also sees it
                // and ends.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return WaitOutcome::QuitRequested;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// 0 is answered when the code cannot be read; a running process reports STILL_ACTIVE.
uint32_t ChildProcess::ExitCode() const {
    DWORD code = 0;
    if (!GetExitCodeProcess(FImpl->Process, &code))
        return 0;
    return code;
}

// Blocks until data arrives; 0 means no capture, end of output or a read failure. The request is
// capped to fit the DWORD count.
size_t ChildProcess::ReadOutput(char* buffer, size_t size) {
    if (FImpl->Output == nullptr)
        return 0;
    DWORD read = 0;
    DWORD wanted = static_cast<DWORD>(std::min<size_t>(size, 0x7FFFFFFF));
    if (!ReadFile(FImpl->Output, buffer, wanted, &read, nullptr))
        return 0; // ERROR_BROKEN_PIPE: every writer has closed
    return read;
}

uint32_t ChildProcess::ProcessId() const {
    return FImpl->Pid;
}

StartResult StartCommandLine(std::u16string_view commandLine, const StartOptions& options) {
    StartResult result;
    std::wstring line = Wide(commandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(options.ShowWindow);

    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (options.CaptureOutput) {
        // Both pipe ends are created inheritable so the child can receive the write end.
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
            result.ErrorCode = GetLastError();
            return result;
        }
        // The read end is made non-inheritable, so the child gets only the write end.
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        startup.dwFlags |= STARTF_USESTDHANDLES;
        // Standard input stays this process's own; output and error share the pipe.
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = writeEnd;
        startup.hStdError = writeEnd;
    }
    DWORD flags = NORMAL_PRIORITY_CLASS | (options.NewConsole ? CREATE_NEW_CONSOLE : 0);
    PROCESS_INFORMATION info{};
    BOOL started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, options.CaptureOutput ? TRUE : FALSE,
                       flags, nullptr, nullptr, &startup, &info);
    // The error is taken before CloseHandle can change the last error.
    DWORD error = started ? 0 : GetLastError();
    // This process's copy of the write end is closed, so reading sees the end of output once the
    // child side has closed its own.
    if (writeEnd != nullptr)
        CloseHandle(writeEnd);
    if (!started) {
        if (readEnd != nullptr)
            CloseHandle(readEnd);
        result.ErrorCode = error;
        return result;
    }
    // The thread handle is not needed and is closed at once.
    CloseHandle(info.hThread);
    auto impl = std::make_unique<ChildProcess::Impl>();
    impl->Process = info.hProcess;
    impl->Output = readEnd;
    impl->Pid = info.dwProcessId;
    result.Child = std::make_unique<ChildProcess>(std::move(impl));
    return result;
}

StartResult StartInterpreterCommand(std::u16string_view command, const StartOptions& options) {
    // An unset or empty COMSPEC falls back to cmd.exe.
    std::u16string interpreter = EnvironmentVariable(u"COMSPEC").value_or(u"");
    if (interpreter.empty())
        interpreter = u"cmd.exe";
    return StartCommandLine(QuoteArgument(interpreter) + u" /C " + std::u16string(command),
                            options);
}

std::optional<std::u16string> AssociatedProgram(std::u16string_view document) {
    wchar_t buffer[MAX_PATH + 1] = {};
    std::wstring file = Wide(document);
    auto r = reinterpret_cast<INT_PTR>(FindExecutableW(file.c_str(), nullptr, buffer));
    // FindExecutableW answers a value above 32 on success; an empty buffer also counts as no
    // program.
    if (r <= 32 || buffer[0] == L'\0')
        return std::nullopt;
    return FromWide(buffer, wcslen(buffer));
}

namespace {
// The printer's driver and port from the spooler ("winspool.drv", loaded for
// the call).
struct TPrinterInfo2 {
    // These are the leading pointers of the spooler's level 2 printer record, read in place from
    // the buffer GetPrinterW fills.
    LPWSTR pServerName, pPrinterName, pShareName, pPortName, pDriverName;
    // The remaining fields are not read.
};
using TOpenPrinter = BOOL(WINAPI*)(LPWSTR, HANDLE*, void*);
using TGetPrinter = BOOL(WINAPI*)(HANDLE, DWORD, LPBYTE, DWORD, LPDWORD);
using TClosePrinter = BOOL(WINAPI*)(HANDLE);

bool PrinterDriverAndPort(const std::wstring& printer, std::wstring& driver, std::wstring& port) {
    HMODULE spooler = LoadLibraryW(L"winspool.drv");
    if (spooler == nullptr)
        return false;
    bool ok = false;
    auto open = ProcAddress<TOpenPrinter>(spooler, "OpenPrinterW");
    auto get = ProcAddress<TGetPrinter>(spooler, "GetPrinterW");
    auto close = ProcAddress<TClosePrinter>(spooler, "ClosePrinter");
    HANDLE handle = nullptr;
    std::wstring name = printer;
    if (open != nullptr && get != nullptr && close != nullptr &&
        open(name.data(), &handle, nullptr)) {
        DWORD needed = 0;
        get(handle, 2, nullptr, 0, &needed);
        if (needed >= sizeof(TPrinterInfo2)) {
            std::vector<BYTE> buffer(needed);
            if (get(handle, 2, buffer.data(), needed, &needed)) {
                auto* info = reinterpret_cast<const TPrinterInfo2*>(buffer.data());
                driver = info->pDriverName != nullptr ? info->pDriverName : L"";
                port = info->pPortName != nullptr ? info->pPortName : L"";
                ok = true;
            }
        }
        close(handle);
    }
    FreeLibrary(spooler);
    return ok;
}
} // namespace

// Passes the quoted printer, driver and port to the document's printto verb. True means the shell
// started the verb, not that printing finished.
bool PrintDocumentTo(std::u16string_view document, std::u16string_view printer) {
    std::wstring device = Wide(printer), driver, port;
    if (!PrinterDriverAndPort(device, driver, port))
        return false;
    std::wstring parameters = L"\"" + device + L"\" \"" + driver + L"\" \"" + port + L"\"";
    std::wstring file = Wide(document);
    auto r = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"printto", file.c_str(), parameters.c_str(), nullptr, SW_HIDE));
    return r > 32;
}

} // namespace tesvora::platform
