#include "search/ReplyPage.h"
#include "search/SearchWindow.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto page = ParseReplyPage({reinterpret_cast<const char*>(data), size});
    if (!page)
        return 0;
    if (page->items.size() > size)
        std::abort();

    constexpr SSearchWindow kWindow{1'704'067'260, 1'704'067'500};
    std::vector<uint8_t> words(35);
    int64_t sum = 0;
    for (const SFoundFile& file : ReadFoundFiles(*page, 0))
    {
        MarkColumns(words, 7, kWindow, file);
        const int64_t share = KilobytesInWindow(file, kWindow);
        if (share < 0 || share > file.length / 1024)
            std::abort();
        sum = AddKilobytes(sum, share);
    }
    ReadLogEntries(*page);
    return 0;
}
