#pragma once
#include <string_view>

namespace veska::resources {
// The extension interfaces of a background (src/extensions/unpacked/api/, one part per interface): one
// function expression that takes the extension's data.
std::string_view extension_api_script();
}  // namespace veska::resources
