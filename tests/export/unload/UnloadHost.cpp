// A host that loads the export library at run time, opens a journal and a
// debtor file, writes lines and never closes them: then either unloads the
// library (dlclose) or ends the process with the library still loaded.
// Either way the files must be complete and the process must end normally.
//
//   export_unload_host <library> <export folder> <dlclose|exit> <lines> [<database>]
//
// With a database (the hotel database that the user file in TESVORA_HOME
// names), the journal ends with a line whose rounding leaves a difference,
// and its footer looks the difference account up through the pool. The
// host then writes "<folder>/unload-report.txt": how many descriptors of
// the process are open on the database file before and after dlclose, and
// whether the library is still mapped after it.
//
// The host objects are laid out here by hand, as the hotel system does,
// below 4 GiB; the library is reached only through its exported functions.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mman.h>

#include "export/ExportRecords.h"

namespace {

using namespace tesvora;

using TRefExport = HostBool (*)(HostRef);
using TRefAndValueExport = HostBool (*)(HostRef, uint32_t);

class TLowHeap {
public:
    TLowHeap() {
        FBase = static_cast<uint8_t*>(::mmap(nullptr, Size, PROT_READ | PROT_WRITE,
                                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0));
        if (FBase == MAP_FAILED)
            std::abort();
    }
    void* Allocate(size_t size) {
        FUsed = (FUsed + 15) & ~size_t{15};
        void* p = FBase + FUsed;
        FUsed += size;
        return p;
    }
    HostRef Ref(const void* p) const {
        return static_cast<HostRef>(reinterpret_cast<uintptr_t>(p));
    }
    // A class descriptor with its name 56 bytes before it.
    HostRef Descriptor(std::string_view name) {
        auto* text = static_cast<uint8_t*>(Allocate(name.size() + 1));
        text[0] = static_cast<uint8_t>(name.size());
        std::memcpy(text + 1, name.data(), name.size());
        auto* slot = static_cast<uint8_t*>(Allocate(ClassNameSlotOffset + 16));
        const HostRef nameRef = Ref(text);
        std::memcpy(slot, &nameRef, sizeof nameRef);
        return Ref(slot + ClassNameSlotOffset);
    }
    template <class T> T& New(std::string_view className) {
        auto* object = static_cast<T*>(Allocate(sizeof(T)));
        object->ClassDescriptor = Descriptor(className);
        return *object;
    }
    HostRef Variable(HostRef value) {
        auto* v = static_cast<HostRef*>(Allocate(sizeof(HostRef)));
        *v = value;
        return Ref(v);
    }

private:
    static constexpr size_t Size = 1u << 20;
    uint8_t* FBase = nullptr;
    size_t FUsed = 0;
};

template <size_t N> void Put(TShortString<N>& s, std::string_view text) {
    s.Length = static_cast<uint8_t>(text.size());
    std::memcpy(s.Text, text.data(), text.size());
}

constexpr double BusinessDate = 41948.0; // 5 November 2014

template <class F> F Export(void* library, const char* name) {
    void* symbol = ::dlsym(library, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "missing export %s\n", name);
        std::exit(3);
    }
    return reinterpret_cast<F>(symbol);
}

// Descriptors of this process open on `file`: one per open connection of
// the embedded database.
int DescriptorsOn(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    const fs::path target = fs::canonical(file);
    int n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path opened = fs::read_symlink(entry.path(), error);
        n += !error && opened == target ? 1 : 0;
    }
    return n;
}

bool Mapped(const char* library) {
    const std::string name = std::filesystem::path(library).filename().string();
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(name) != std::string::npos)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s <library> <folder> <dlclose|exit> <lines> [<database>]\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[3];
    const int lines = std::atoi(argv[4]);
    void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 3;
    }
    TLowHeap heap;
    auto& journal = heap.New<TBookKeepingExport>(BookKeepingExportClass);
    Put(journal.FXFilePath, argv[2]);
    journal.FSysDate = journal.Acc.DateStamp = BusinessDate;
    journal.FDecSep = u'.';
    Put(journal.Acc.Code, "100");
    Put(journal.Acc.AccountNumber, "3010");
    Put(journal.Acc.AccountText, "Room revenue");
    journal.Acc.SumAmount = 12500000;
    auto& debtors = heap.New<TInvoiceAndCustomerExport>(InvoiceExportClass);
    Put(debtors.FXFilePath, argv[2]);
    debtors.FSysDate = debtors.FLineDate = BusinessDate;
    debtors.FDecSep = u'.';
    debtors.FBillNumber = 4711;
    debtors.FAmount = 4121250;
    Put(debtors.FFirstName, "Anna");
    Put(debtors.FLastName, "Berg");

    bool ok = Export<TRefAndValueExport>(library, "SetBookKeepingVars")(
                  heap.Variable(heap.Ref(&journal)), 0) != 0 &&
              Export<TRefExport>(library, "OpenBookKeepingFile")(heap.Ref(&journal)) != 0 &&
              Export<TRefAndValueExport>(library, "SetInvoiceVars")(
                  heap.Variable(heap.Ref(&debtors)), 0) != 0 &&
              Export<TRefExport>(library, "OpenInvoiceFile")(heap.Ref(&debtors)) != 0;
    const auto writeJournal = Export<TRefExport>(library, "WriteBookKeepingLine");
    const auto writeDebtor = Export<TRefExport>(library, "WriteInvoiceLine");
    for (int i = 0; ok && i < lines; ++i)
        ok = writeJournal(heap.Ref(&journal)) != 0 && writeDebtor(heap.Ref(&debtors)) != 0;
    const char* database = argc == 6 ? argv[5] : nullptr;
    if (ok && database != nullptr) {
        journal.Acc.SumAmount = 1250; // 0.125: rounds to a difference of 0.01
        ok = writeJournal(heap.Ref(&journal)) != 0 &&
             Export<TRefExport>(library,
                                "WriteBookKeepingFooter")(heap.Variable(heap.Ref(&journal))) != 0;
    }
    if (!ok) {
        std::fprintf(stderr, "an export answered false\n");
        return 4;
    }
    const int before = database != nullptr ? DescriptorsOn(database) : 0;
    if (mode == "dlclose" && ::dlclose(library) != 0) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 5;
    }
    if (database != nullptr)
        std::ofstream(std::string(argv[2]) + "/unload-report.txt")
            << "connections before " << mode << " " << before << ", after "
            << DescriptorsOn(database) << "; library mapped after " << mode << ": "
            << (Mapped(argv[1]) ? "yes" : "no");
    return 0; // "exit": the process ends with the library loaded
}
