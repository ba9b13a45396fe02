# cmake -DOBJDUMP=<objdump> -DDLL=<NavisionExport.dll> -P CheckExports.cmake
#
# The DLL must export exactly the eighteen plain names (no decorated
# "Name@4" twins) and import nothing but system DLLs (a static runtime).
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)+" table "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [A-Za-z0-9_@]+" entries "${table}")
set(names)
foreach(entry ${entries})
  string(FIND "${entry}" "] " at)
  math(EXPR at "${at} + 2")
  string(SUBSTRING "${entry}" ${at} -1 name)
  list(APPEND names ${name})
endforeach()
list(SORT names)

set(expected CloseBookKeepingFile CloseCustomerFile CloseInvoiceFile GetDecSep
    OpenBookKeepingFile OpenCustomerFile OpenInvoiceFile SetBookKeepingVars SetInvoiceVars
    WriteBookKeepingFooter WriteBookKeepingHeader WriteBookKeepingLine WriteCustomerFooter
    WriteCustomerHeader WriteCustomerLine WriteInvoiceFooter WriteInvoiceHeader WriteInvoiceLine)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exports differ:\n  got      ${names}\n  expected ${expected}")
endif()
list(LENGTH names count)
message(STATUS "${count} exports: ${names}")

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(import ${imports})
  string(REGEX REPLACE "DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll MATCHES "^(kernel32|msvcrt|user32|shell32|advapi32|ole32|oleaut32|odbc32|ws2_32|shlwapi|version|secur32|netapi32|wtsapi32|userenv|psapi|rpcrt4)\\.dll$")
    message(FATAL_ERROR "the DLL depends on ${dll}, which is no part of Windows")
  endif()
endforeach()
message(STATUS "imports: ${imports}")
