#pragma once
#include <string_view>

namespace veska::resources {
// The UI page, one UTF-8 document with inline style and script, joined from the parts in
// src/ui/page/ at build time.
std::string_view ui_page();
}  // namespace veska::resources
