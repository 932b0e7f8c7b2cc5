// Arbitrary bytes as a version block: the reader must stay inside them and end.

#include "FuzzSupport.h"
#include "controls/VersionInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray block = FuzzBytes(data, size);
    ReadTranslation(block);
    QueryVerValue(block, "\\StringFileInfo\\040E04E2\\Comments");
    QueryVerValue(block, "\\VarFileInfo\\Translation");
    const TVerInfo info([&block] { return block; });
    for (auto property :
         {&TVerInfo::CompanyName, &TVerInfo::FileDescriptions, &TVerInfo::FileVersion,
          &TVerInfo::InternalName, &TVerInfo::LegalCopyright, &TVerInfo::LegalTradeMarks,
          &TVerInfo::OriginalFileName, &TVerInfo::ProductName, &TVerInfo::ProductVersion,
          &TVerInfo::Comments})
        (info.*property)();
    return 0;
}
