#pragma once
// Paths cross the contracts as UTF-8 text. std::filesystem::path(std::string) and
// path::string() use the system's narrow encoding instead, which on Windows is the ANSI code
// page (a folder "Jürgen" would come out as "JÃ¼rgen"): every conversion goes through these.

#include <filesystem>
#include <string>
#include <string_view>

namespace veska::files {

std::filesystem::path path_from_utf8(std::string_view utf8);

std::string utf8_of(const std::filesystem::path& path);

}  // namespace veska::files
