#pragma once
// Where the program finds its web-process extension: beside the build tree's program while it
// runs from there, else under the installation prefix (lib/veska/web-extensions), found relative
// to the running executable so that the installation can be moved.

#include <string>

namespace veska::webkitgtk {

std::string web_extensions_directory();

}  // namespace veska::webkitgtk
