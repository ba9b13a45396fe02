// The eighteen functions that the hotel system calls, under their plain names.
//
// The 32-bit DLL exports them with the stdcall convention (NavisionExport.def
// maps each plain name to its decorated one); native builds use the
// platform's only convention. Every argument is 32 bits: a reference to an
// export object, the address of the host's variable holding one, or an
// ignored value. Every function but GetDecSep answers a one-byte Boolean.
// None of them lets an error escape: failures are logged and answered with
// false.
#pragma once

#include <cstdint>

#include "export/ExportRecords.h"

#if defined(_WIN32) && defined(__i386__)
#define TESVORA_STDCALL __attribute__((stdcall))
#else
#define TESVORA_STDCALL
#endif

extern "C" {

tesvora::HostBool TESVORA_STDCALL SetBookKeepingVars(tesvora::HostRef xpAddress, uint32_t unused);
tesvora::HostBool TESVORA_STDCALL OpenBookKeepingFile(tesvora::HostRef xp);
tesvora::HostBool TESVORA_STDCALL WriteBookKeepingHeader(uint32_t unused);
tesvora::HostBool TESVORA_STDCALL WriteBookKeepingLine(tesvora::HostRef xp);
tesvora::HostBool TESVORA_STDCALL WriteBookKeepingFooter(tesvora::HostRef xpAddress);
tesvora::HostBool TESVORA_STDCALL CloseBookKeepingFile(uint32_t unused);
char16_t TESVORA_STDCALL GetDecSep(uint32_t decSep);
tesvora::HostBool TESVORA_STDCALL SetInvoiceVars(tesvora::HostRef xpAddress, uint32_t unused);
tesvora::HostBool TESVORA_STDCALL OpenInvoiceFile(tesvora::HostRef xp);
tesvora::HostBool TESVORA_STDCALL WriteInvoiceHeader(uint32_t unused);
tesvora::HostBool TESVORA_STDCALL WriteInvoiceLine(tesvora::HostRef xp);
tesvora::HostBool TESVORA_STDCALL WriteInvoiceFooter(uint32_t unused);
tesvora::HostBool TESVORA_STDCALL CloseInvoiceFile(uint32_t unused);
tesvora::HostBool TESVORA_STDCALL OpenCustomerFile(uint32_t unused);
tesvora::HostBool TESVORA_STDCALL WriteCustomerHeader(uint32_t unused);
tesvora::HostBool TESVORA_STDCALL WriteCustomerLine(uint32_t unused);
tesvora::HostBool TESVORA_STDCALL WriteCustomerFooter(uint32_t unused);
tesvora::HostBool TESVORA_STDCALL CloseCustomerFile(uint32_t unused);

} // extern "C"
