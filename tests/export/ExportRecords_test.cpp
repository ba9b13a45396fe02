/*
 * Checks the host-record helpers against objects that a THostHeap in each test owns: reading a
 * class name through the object's descriptor, short strings with a length byte and a fixed
 * capacity, counted texts read up to a cap, and turning references back into objects.
 */
#include <gtest/gtest.h>

#include "export/ExportRecords.h"
#include "export/HostHeap.h"
#include "util/Exceptions.h"

namespace tesvora {
namespace {

TEST(ExportRecords, ClassNameThroughTheDescriptor) {
    THostHeap heap;
    auto& bk = heap.New<TBookKeepingExport>(BookKeepingExportClass);
    auto& inv = heap.New<TInvoiceAndCustomerExport>(InvoiceExportClass);
    auto& other = heap.New<TFinancialExport>("TSomethingElse");
    EXPECT_EQ(ClassName(bk), "TBookKeepingExport");
    EXPECT_EQ(ClassName(inv), "TInvoiceAndCustomerExport");
    EXPECT_EQ(ClassName(other), "TSomethingElse");
    // The name slot lies 56 bytes before the descriptor.
    const auto* slot = static_cast<const uint32_t*>(HostPointer(bk.ClassDescriptor - 56));
    // The slot points at a name whose first byte is 18, the character count of
    // "TBookKeepingExport", so the name is stored after a leading length byte.
    EXPECT_EQ(*static_cast<const uint8_t*>(HostPointer(*slot)), 18);
    // With no descriptor, ClassName answers with an empty name.
    other.ClassDescriptor = 0;
    EXPECT_EQ(ClassName(other), "");
}

TEST(ExportRecords, ShortStrings) {
    THostHeap heap;
    auto& bk = heap.New<TBookKeepingExport>(BookKeepingExportClass);
    // Each of the six characters takes one byte, é and € included, so Length is 6.
    SetText(bk.Acc.AccountText, u"Caf\u00e9 \u20ac");
    EXPECT_EQ(bk.Acc.AccountText.Length, 6);
    EXPECT_EQ(std::string(bk.Acc.AccountText.Text, 6), "Caf\xe9 \x80");
    EXPECT_EQ(Text(bk.Acc.AccountText), u"Caf\u00e9 \u20ac");
    SetText(bk.Acc.ActiveDepartment, u"1234567");
    // ActiveDepartment holds at most five characters, so a longer text is cut rather than refused.
    EXPECT_EQ(Text(bk.Acc.ActiveDepartment), u"12345");
    // A damaged length byte reads no further than the field.
    bk.Acc.ActiveDepartment.Length = 200;
    EXPECT_EQ(Text(bk.Acc.ActiveDepartment), u"12345");
    // A 300-character text set into a TShortString255 keeps only its first 255 characters.
    EXPECT_EQ(String(300, u'x').substr(0, 255), Text([&] {
                  TShortString255 s{};
                  SetText(s, String(300, u'x'));
                  return s;
              }()));
}

TEST(ExportRecords, CountedTexts) {
    THostHeap heap;
    EXPECT_EQ(CountedText(0, 30), u"");
    EXPECT_EQ(CountedText(heap.NewText(u"override"), 30), u"override");
    // A 40-unit text is cut to the cap of 30.
    EXPECT_EQ(CountedText(heap.NewText(String(40, u'y')), 30), String(30, u'y'));
    // A count far beyond the text: only the first 30 units are read.
    EXPECT_EQ(CountedText(heap.NewTextWithCount(String(30, u'z'), 0x7fffffff), 30),
              String(30, u'z'));
    // A negative count raises Exception.
    EXPECT_THROW((void)CountedText(heap.NewTextWithCount(u"bad", -1), 30), Exception);
}

TEST(ExportRecords, ReferencesAndAddresses) {
    THostHeap heap;
    auto& bk = heap.New<TBookKeepingExport>(BookKeepingExportClass);
    const HostRef ref = HostRefOf(&bk);
    EXPECT_EQ(&HostObject<TBookKeepingExport>(ref), &bk);
    EXPECT_EQ(&HostObjectAt<TBookKeepingExport>(heap.NewVariable(ref)), &bk);
    // Reference 0 raises Exception, whether it is given directly or read from a variable.
    EXPECT_THROW((void)HostObject<TBookKeepingExport>(0), Exception);
    EXPECT_THROW((void)HostObjectAt<TBookKeepingExport>(heap.NewVariable(0)), Exception);
}

} // namespace
} // namespace tesvora
