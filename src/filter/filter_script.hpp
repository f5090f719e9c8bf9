#pragma once
#include <string_view>

namespace veska::resources {
// The page filter script (src/filter/filter.js).
std::string_view filter_script();
}  // namespace veska::resources
