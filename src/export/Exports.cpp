// Each export is one call into the export code inside a last-resort catch:
// the export code logs its own failures, and nothing may reach the host.
// Headers, the invoice footer and the customer family write nothing.
#include "export/Exports.h"

#include "export/NavisionExport.h"

using tesvora::HostBool;
using tesvora::HostRef;
namespace exports = tesvora::exports;

extern "C" {

HostBool TESVORA_STDCALL SetBookKeepingVars(HostRef xpAddress, uint32_t) {
    try {
        return exports::SetBookKeepingVars(xpAddress);
    } catch (...) {
        return exports::UnexpectedFailure("SetBookKeepingVars");
    }
}

HostBool TESVORA_STDCALL OpenBookKeepingFile(HostRef xp) {
    try {
        return exports::OpenBookKeepingFile(xp);
    } catch (...) {
        return exports::UnexpectedFailure("OpenBookKeepingFile");
    }
}

HostBool TESVORA_STDCALL WriteBookKeepingHeader(uint32_t) {
    return true; // nothing to write
}

HostBool TESVORA_STDCALL WriteBookKeepingLine(HostRef xp) {
    try {
        return exports::WriteBookKeepingLine(xp);
    } catch (...) {
        return exports::UnexpectedFailure("WriteBookKeepingLine");
    }
}

HostBool TESVORA_STDCALL WriteBookKeepingFooter(HostRef xpAddress) {
    try {
        return exports::WriteBookKeepingFooter(xpAddress);
    } catch (...) {
        return exports::UnexpectedFailure("WriteBookKeepingFooter");
    }
}

HostBool TESVORA_STDCALL CloseBookKeepingFile(uint32_t) {
    try {
        return exports::CloseBookKeepingFile();
    } catch (...) {
        return exports::UnexpectedFailure("CloseBookKeepingFile");
    }
}

char16_t TESVORA_STDCALL GetDecSep(uint32_t decSep) {
    try {
        return exports::GetDecSep(decSep);
    } catch (...) {
        (void)exports::UnexpectedFailure("GetDecSep");
        return u',';
    }
}

HostBool TESVORA_STDCALL SetInvoiceVars(HostRef xpAddress, uint32_t) {
    try {
        return exports::SetInvoiceVars(xpAddress);
    } catch (...) {
        return exports::UnexpectedFailure("SetInvoiceVars");
    }
}

HostBool TESVORA_STDCALL OpenInvoiceFile(HostRef xp) {
    try {
        return exports::OpenInvoiceFile(xp);
    } catch (...) {
        return exports::UnexpectedFailure("OpenInvoiceFile");
    }
}

HostBool TESVORA_STDCALL WriteInvoiceHeader(uint32_t) {
    return true; // nothing to write
}

HostBool TESVORA_STDCALL WriteInvoiceLine(HostRef xp) {
    try {
        return exports::WriteInvoiceLine(xp);
    } catch (...) {
        return exports::UnexpectedFailure("WriteInvoiceLine");
    }
}

HostBool TESVORA_STDCALL WriteInvoiceFooter(uint32_t) {
    return true; // nothing to write
}

HostBool TESVORA_STDCALL CloseInvoiceFile(uint32_t) {
    try {
        return exports::CloseInvoiceFile();
    } catch (...) {
        return exports::UnexpectedFailure("CloseInvoiceFile");
    }
}

// The customer family exists for the host's sake and writes nothing.

HostBool TESVORA_STDCALL OpenCustomerFile(uint32_t) {
    return true;
}

HostBool TESVORA_STDCALL WriteCustomerHeader(uint32_t) {
    return true;
}

HostBool TESVORA_STDCALL WriteCustomerLine(uint32_t) {
    return true;
}

HostBool TESVORA_STDCALL WriteCustomerFooter(uint32_t) {
    return true;
}

HostBool TESVORA_STDCALL CloseCustomerFile(uint32_t) {
    return true;
}

} // extern "C"
