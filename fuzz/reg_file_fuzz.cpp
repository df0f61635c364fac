// The settings file reader over arbitrary text; what it keeps must survive a
// write and a second read unchanged.
#include "reg_store.h"

#include <cstdlib>
#include <string_view>

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    bool lossless = false;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto values = RegFileText::parse(text, RegRoot::CurrentUser, lossless);
    std::string written = RegFileText::format(RegRoot::CurrentUser, values);
    bool again = false;
    auto back = RegFileText::parse(written, RegRoot::CurrentUser, again);
    if (!again || back.size() != values.size()) abort();
    for (size_t i = 0; i < values.size(); ++i)
        if (back[i].name != values[i].name || back[i].type != values[i].type || back[i].data != values[i].data)
            abort();
    return 0;
}
