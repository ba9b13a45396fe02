// A Windows host that is terminated while NavisionExport.dll writes its
// journal, run under Wine by CTest.
//
//   WineCrashHost.exe <dll>                      the checks
//   WineCrashHost.exe <dll> write <folder> <n>   one run: n journal lines
//
// The checks start copies of this program in the write mode and end them
// with TerminateProcess (what the task manager or a shutdown does) while the
// journal's lines are being written, at a different size each time. After
// each end the journal under its name must be absent or the complete one of
// the earlier run, never a part; a run that is left to finish must put the
// whole journal in place and leave no temporary file. Prints one line per
// check and "N passed, M failed"; exits non-zero on any failure.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "export/ExportRecords.h"
#include "export/HostHeap.h"
#include "util/DateTime.h"

using namespace tesvora;

namespace {

using FnRef = HostBool(__stdcall*)(HostRef);
using FnRef2 = HostBool(__stdcall*)(HostRef, uint32_t);

int Passed = 0, Failed = 0;

void Check(bool ok, const std::string& what, const std::string& detail = {}) {
    (ok ? Passed : Failed)++;
    std::printf("%s %s %s\n", ok ? "PASS" : "FAIL", what.c_str(), ok ? "" : detail.c_str());
    std::fflush(stdout);
}

std::string Narrow(const std::wstring& w) {
    std::string out;
    for (wchar_t c : w)
        out += static_cast<char>(c);
    return out;
}

std::wstring Widen(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

bool Exists(const std::string& path) {
    return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

long long SizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The write mode: the bookkeeping family in the host's order, `lines`
// lines of the same posting.
int WriteJournal(HMODULE dll, const std::string& folder, long lines) {
    auto set = reinterpret_cast<FnRef2>(
        reinterpret_cast<void*>(GetProcAddress(dll, "SetBookKeepingVars")));
    auto open = reinterpret_cast<FnRef>(
        reinterpret_cast<void*>(GetProcAddress(dll, "OpenBookKeepingFile")));
    auto line = reinterpret_cast<FnRef>(
        reinterpret_cast<void*>(GetProcAddress(dll, "WriteBookKeepingLine")));
    auto close = reinterpret_cast<FnRef>(
        reinterpret_cast<void*>(GetProcAddress(dll, "CloseBookKeepingFile")));
    if (set == nullptr || open == nullptr || line == nullptr || close == nullptr)
        return 3;
    THostHeap heap;
    auto& xp = heap.New<TBookKeepingExport>(BookKeepingExportClass);
    const HostRef ref = HostRefOf(&xp);
    SetText(xp.FXFilePath, FromUtf8(folder));
    xp.FSysDate = EncodeDate(2014, 11, 5);
    xp.FDecSep = u'.';
    xp.Acc.DateStamp = EncodeDate(2014, 11, 5);
    SetText(xp.Acc.ActiveDepartment, u"12");
    SetText(xp.Acc.Code, u"100");
    SetText(xp.Acc.AccountNumber, u"3010");
    SetText(xp.Acc.AccountText, u"Room revenue");
    xp.Acc.SumAmount = Currency::Parse("1250").Raw();
    xp.Acc.SumVAT = Currency::Parse("150").Raw();
    if (set(heap.NewVariable(ref), 0) != 1 || open(ref) != 1)
        return 4;
    for (long i = 0; i < lines; ++i)
        if (line(ref) != 1)
            return 5;
    return close(0) == 1 ? 0 : 6;
}

// Starts this program in the write mode; the process handle, or null.
HANDLE StartWriter(const std::wstring& self, const std::wstring& dll, const std::string& folder,
                   long lines) {
    std::wstring command = L"\"" + self + L"\" \"" + dll + L"\" write \"" + Widen(folder) + L"\" " +
                           std::to_wstring(lines);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return nullptr;
    CloseHandle(info.hThread);
    return info.hProcess;
}

// Runs a writer to its end; its exit code, or -1.
int RunWriter(const std::wstring& self, const std::wstring& dll, const std::string& folder,
              long lines) {
    HANDLE process = StartWriter(self, dll, folder, lines);
    if (process == nullptr)
        return -1;
    WaitForSingleObject(process, 120000);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return static_cast<int>(code);
}

// Starts a writer of far more lines than it gets to write and terminates
// it once its temporary file has `bytes`; false when that never happened.
bool TerminateMidRun(const std::wstring& self, const std::wstring& dll, const std::string& folder,
                     const std::string& partial, long long bytes) {
    HANDLE process = StartWriter(self, dll, folder, 100000000L);
    if (process == nullptr)
        return false;
    bool reached = false;
    for (int wait = 0; wait < 60000 && !reached; wait += 5) {
        reached = SizeOf(partial) >= bytes;
        if (!reached && WaitForSingleObject(process, 5) == WAIT_OBJECT_0)
            break;
    }
    TerminateProcess(process, 9);
    WaitForSingleObject(process, 30000);
    CloseHandle(process);
    return reached;
}

void Checks(const std::wstring& self, const std::wstring& dll, const std::string& work) {
    const std::string folder = work + "\\crash";
    const std::string journal = folder + "\\BR051114.DAT";
    const std::string partial = folder + "\\~BR051114.DAT.partial";
    CreateDirectoryW(Widen(folder).c_str(), nullptr);
    DeleteFileW(Widen(journal).c_str());
    DeleteFileW(Widen(partial).c_str());

    // No journal before: the terminated run leaves none.
    Check(TerminateMidRun(self, dll, folder, partial, 200000), "first run terminated mid-run");
    Check(!Exists(journal), "no journal after the terminated first run",
          std::to_string(SizeOf(journal)) + " bytes under the name");

    constexpr long whole = 20000;
    Check(RunWriter(self, dll, folder, whole) == 0, "a run left to its end succeeds");
    const std::string complete = ReadFile(journal);
    const std::string first = complete.substr(0, complete.find("\r\n") + 2);
    Check(!first.empty() && complete.size() == first.size() * whole, "its journal is whole",
          std::to_string(complete.size()) + " bytes");
    Check(!Exists(partial), "it leaves no temporary file");

    // A journal before: each terminated run leaves it as it was.
    for (long long bytes : {4096LL, 70000LL, 300000LL, 2000000LL}) {
        const std::string at = " (terminated at " + std::to_string(bytes) + " bytes)";
        Check(TerminateMidRun(self, dll, folder, partial, bytes), "terminated mid-run" + at);
        Check(ReadFile(journal) == complete, "the earlier journal is whole" + at,
              std::to_string(SizeOf(journal)) + " bytes under the name");
    }

    Check(RunWriter(self, dll, folder, whole) == 0, "the next run succeeds");
    Check(ReadFile(journal) == complete, "the next run's journal is whole");
    Check(!Exists(partial), "the next run leaves no temporary file");
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring dllPath = argc > 1 ? argv[1] : L"NavisionExport.dll";
    HMODULE dll = LoadLibraryW(dllPath.c_str());
    if (dll == nullptr) {
        std::printf("FAIL LoadLibrary %s (error %lu)\n0 passed, 1 failed\n",
                    Narrow(dllPath).c_str(), GetLastError());
        return 1;
    }
    if (argc > 4 && std::wstring(argv[2]) == L"write")
        return WriteJournal(dll, Narrow(argv[3]), std::wcstol(argv[4], nullptr, 10));
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    Checks(self, dllPath, Narrow(cwd));
    std::printf("%d passed, %d failed\n", Passed, Failed);
    return Failed == 0 ? 0 : 1;
}
