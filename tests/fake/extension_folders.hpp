#pragma once
// Unpacked extension folders for tests: files written under a folder, and a manifest.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "files/utf8_path.hpp"

namespace veska::fake {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

inline void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline void make_extension(const fs::path& folder, const Files& files) {
    fs::create_directories(folder);
    for (const auto& [name, text] : files)
        write(folder / files::path_from_utf8(name), text);  // names in UTF-8, as manifests have
}

inline std::string manifest(const std::string& name, const std::string& extra = {}) {
    return R"({"manifest_version": 3, "name": ")" + name + R"(", "version": "1.0")" + extra + "}";
}

}  // namespace veska::fake
