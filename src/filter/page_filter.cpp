/*
 * Cuts the embedded script at its two markers on the first request and hands out trimmed views
 * into it from then on. Both pieces come from one cached split, so a missing marker leaves both
 * empty.
 */
#include "filter/page_filter.hpp"

#include "filter/filter_script.hpp"

namespace veska::filter {
namespace {

// filter.js holds both pieces, each after its marker line.
constexpr std::string_view kRemovalMarker = "// --- removal call ---\n";
// The line feed is part of each marker, so a script with CRLF line ends matches neither.
constexpr std::string_view kInstallerMarker = "// --- installer ---\n";

std::string_view trim(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end + 1 - begin);
}

struct Pieces {
    std::string_view removal;
    std::string_view installer;
};

Pieces split(std::string_view script) {
    const auto removal = script.find(kRemovalMarker);
    const auto installer = script.find(kInstallerMarker);
    // The removal piece ends where the installer marker begins, so the markers must come in that
    // order.
    if (removal == std::string_view::npos || installer == std::string_view::npos ||
        installer < removal) {
        return {};
    }
    const auto removal_begin = removal + kRemovalMarker.size();
    return {trim(script.substr(removal_begin, installer - removal_begin)),
            trim(script.substr(installer + kInstallerMarker.size()))};
}

const Pieces& pieces() {
    static const Pieces split_once = split(resources::filter_script());
    return split_once;
}

}  // namespace

std::string_view page_filter_installer() {
    return pieces().installer;
}
std::string_view page_filter_removal() {
    return pieces().removal;
}

}  // namespace veska::filter
