#pragma once
// Where a download is saved: a name from the server's suggestion that stays inside the
// Downloads folder, and a path beside the files already there (an existing file is never
// overwritten).

#include <string>
#include <string_view>

namespace veska::webview {

// A file name from a server's suggestion that stays inside the folder: no separators, no
// leading dots, no control characters, valid UTF-8, at most 200 bytes; "download" when nothing
// is left.
std::string safe_file_name(std::string_view suggested);

// The name a page printed to a file is proposed under, without the extension the printer adds:
// the page's title made a safe file name (safe_file_name), "Seite" for a page without a title.
std::string print_file_name(std::string_view title);

// The first of "name.ext", "name (1).ext", "name (2).ext" … that does not exist in folder (a
// dangling link counts as existing). Folder, name and the result are UTF-8. partial_suffix: an
// engine writes a download into the path with this suffix until it is complete; a name whose
// partial file exists is taken as well, so that removing a failed download's partial file never
// removes a file of someone else's.
std::string unique_path(const std::string& folder, const std::string& name,
                        std::string_view partial_suffix = {});

}  // namespace veska::webview
