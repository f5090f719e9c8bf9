#pragma once
#include <string_view>

namespace veska::resources {
// The UI page (src/ui/page.html), one UTF-8 document with inline style and script.
std::string_view ui_page();
}  // namespace veska::resources
