#pragma once
// The URL Standard's public conformance data, read from outside the repository:
// ../shared/wpt-url beside the checkout, or the folder that VESKA_WPT_URL names.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

namespace veska::wpt {

using Json = nlohmann::json;

inline std::filesystem::path data_folder() {
    if (const char* env = std::getenv("VESKA_WPT_URL"); env != nullptr && *env != '\0') {
        return env;
    }
    return std::filesystem::path(VESKA_SOURCE_DIR) / ".." / "shared" / "wpt-url";
}

inline bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The data holds a few unpaired surrogate escapes, which a script's URL API receives as U+FFFD
// (USVString conversion) and which the JSON reader would refuse. Turn them into \uFFFD first.
inline std::string repair_surrogates(const std::string& text) {
    auto unit_at = [&](std::size_t i) -> long {
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') {
            return -1;
        }
        for (std::size_t k = i + 2; k < i + 6; ++k) {
            if (!is_hex(text[k])) {
                return -1;
            }
        }
        return std::stol(text.substr(i + 2, 4), nullptr, 16);
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const long unit = unit_at(i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const long low = unit_at(i + 6);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.append(text, i, 12);
                i += 11;
            } else {
                out.append("\\uFFFD");
                i += 5;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            out.append("\\uFFFD");
            i += 5;
        } else {
            out.append(text, i, 2);  // any escape, "\\" included, stays as it is
            ++i;
        }
    }
    return out;
}

inline std::optional<Json> load(const std::string& name) {
    std::ifstream file(data_folder() / name, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::stringstream text;
    text << file.rdbuf();
    Json data = Json::parse(repair_surrogates(text.str()), nullptr, false);
    if (data.is_discarded()) {
        return std::nullopt;
    }
    return data;
}

}  // namespace veska::wpt
