#pragma once
// The two texts of the page filter script that the host runs in a tab's top-level document.
// Both come from the embedded src/filter/filter.js and are never run together.

#include <string_view>

namespace veska::filter {

// Hides ad elements and, on YouTube pages, starts the video-ad watcher. Running it again in a
// document where it is active does nothing.
std::string_view page_filter_installer();

// Undoes an earlier installation in the document; does nothing where none is active.
std::string_view page_filter_removal();

}  // namespace veska::filter
