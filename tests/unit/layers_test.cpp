// The layers of the portable code, as the build sees them: every #include of a portable folder
// names only a folder below it (src/CMakeLists.txt gives the order), the URL parser only by its
// interface, and no engine's or window system's header at all, but for the Win32 part of the
// files layer and of the test fake (one *_win32.cpp beside its POSIX twin). A fault here is a layer
// that leaks: the portable host would stop building on a second platform, or a lower layer would
// start to depend on the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
    std::string folder;                // below the source root
    std::vector<std::string> may_use;  // include prefixes of the project
};

// The layers in the order src/CMakeLists.txt gives (VESKA_LAYERS, lowest first): each may
// include itself and the layers before it, the URL parser only by its interface.
std::vector<Layer> layers_in_order(std::string_view order) {
    std::vector<Layer> table;
    std::vector<std::string> below;
    while (!order.empty()) {
        const auto comma = order.find(',');
        const std::string name(order.substr(0, comma));
        order.remove_prefix(comma == std::string_view::npos ? order.size() : comma + 1);
        auto may_use = below;
        may_use.push_back(name + "/");
        table.push_back({"src/" + name, may_use});
        below.push_back(name == "url" ? "url/url.hpp" : name + "/");
    }
    // The fake implements the contracts for tests above every portable layer.
    below.push_back("fake/");
    table.push_back({"tests/fake", below});
    return table;
}

const std::vector<Layer>& layers() {
    static const std::vector<Layer> table = layers_in_order(VESKA_LAYERS);
    return table;
}

// System headers of the engines' and window systems' libraries; only src/backends may include
// them.
constexpr std::string_view kPlatformHeaders[] = {
    "gtk/",   "gdk/",     "gdk-pixbuf/", "glib",           "gio/",       "gobject/",
    "webkit", "jsc/",     "libsoup/",    "cairo",          "pango",      "atk/",
    "X11/",   "wayland",  "windows.h",   "winbase.h",      "shellapi.h", "shlobj.h",
    "wrl/",   "WebView2", "EGL/",        "JavaScriptCore/"};
// COM and the shell, which the WebView2 backend uses beside windows.h.
constexpr std::string_view kComHeaders[] = {"objbase.h", "ole2.h", "shobjidl.h", "knownfolders.h",
                                            "shellscalingapi.h"};

bool platform_header(std::string_view header) {
    for (const auto prefix : kPlatformHeaders) {
        if (header.starts_with(prefix))
            return true;
    }
    for (const auto name : kComHeaders) {
        if (header == name)
            return true;
    }
    return false;
}

// The Win32 API itself (no engine): besides the backends, the operating system's part of a
// portable layer may use it, and only there: a file "<name>_win32.cpp" directly in one of these
// folders, built for Windows in place of its POSIX twin.
constexpr std::string_view kWin32Headers[] = {"windows.h", "winbase.h", "shellapi.h"};
constexpr std::string_view kWin32Parts[] = {"src/files/", "tests/fake/"};

bool win32_part(std::string_view file) {
    if (!file.ends_with("_win32.cpp"))
        return false;
    for (const auto folder : kWin32Parts) {
        if (file.starts_with(folder) && file.find('/', folder.size()) == std::string_view::npos)
            return true;
    }
    return false;
}

// Every include of one file: the named header and whether it was written with <>.
struct Include {
    std::string header;
    bool system = false;
    int line = 0;
};

std::vector<Include> includes_of(const fs::path& file) {
    std::vector<Include> found;
    std::ifstream in(file);
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        std::string_view line(text);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (!line.starts_with("#"))
            continue;
        line.remove_prefix(1);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        if (!line.starts_with("include"))
            continue;
        line.remove_prefix(7);
        const auto open = line.find_first_of("<\"");
        if (open == std::string_view::npos)
            continue;
        const char close = line[open] == '<' ? '>' : '"';
        const auto end = line.find(close, open + 1);
        if (end == std::string_view::npos)
            continue;
        found.push_back(
            {std::string(line.substr(open + 1, end - open - 1)), line[open] == '<', number});
    }
    return found;
}

// Why the include is not allowed in the layer's file (below the source root), or empty when it
// is.
std::string fault(const Layer& layer, const Include& include, std::string_view file = {}) {
    if (include.system) {
        if (win32_part(file)) {
            for (const auto header : kWin32Headers) {
                if (include.header == header)
                    return {};
            }
        }
        if (platform_header(include.header))
            return "a header of an engine's or a window system's libraries";
        return {};
    }
    for (const auto& prefix : layer.may_use) {
        if (include.header.starts_with(prefix))
            return {};
    }
    return "outside the layers below " + layer.folder;
}

TEST(Layers, PortableFoldersIncludeOnlyTheLayersBelowThem) {
    const fs::path root = VESKA_SOURCE_DIR;
    int files = 0;
    for (const auto& layer : layers()) {
        for (const auto& entry : fs::recursive_directory_iterator(root / layer.folder)) {
            const auto& path = entry.path();
            if (!entry.is_regular_file() ||
                (path.extension() != ".cpp" && path.extension() != ".hpp"))
                continue;
            ++files;
            const auto relative = path.lexically_relative(root).generic_string();
            for (const auto& include : includes_of(path)) {
                const auto why = fault(layer, include, relative);
                EXPECT_TRUE(why.empty())
                    << path.lexically_relative(root).string() << ":" << include.line << " includes "
                    << include.header << ": " << why;
            }
        }
    }
    EXPECT_GT(files, 0) << "no source found under " << root.string();
}

// A backend holds only what calls its engine: each file includes an engine's header, or a file
// of its backend that does (a header also through the source file of its name); a *_protocol.hpp
// carries the messages between the engine's own processes. A rule written here without any engine
// call belongs in a portable layer.
TEST(Layers, BackendFilesAllCallTheirEngine) {
    const fs::path root = VESKA_SOURCE_DIR;
    const fs::path src = root / "src";
    // Files that serve only an engine call made elsewhere, with the reason.
    const std::vector<std::string> serve_a_call = {
        "backends/webkitgtk/app/paths",  // the folder handed to WebKit for its web-process modules
    };
    std::map<fs::path, bool> known;
    std::function<bool(const fs::path&)> calls_engine = [&](const fs::path& file) {
        if (const auto found = known.find(file); found != known.end())
            return found->second;
        known[file] = false;  // an include cycle proves nothing
        bool calls = false;
        for (const auto& include : includes_of(file)) {
            if (include.system) {
                calls = calls || platform_header(include.header);
            } else if (include.header.starts_with("backends/") &&
                       fs::exists(src / include.header)) {
                calls = calls || calls_engine(src / include.header);
            }
        }
        auto stem = file.lexically_relative(src);
        stem.replace_extension();
        calls = calls || file.stem().string().ends_with("_protocol") ||
                std::find(serve_a_call.begin(), serve_a_call.end(), stem.generic_string()) !=
                    serve_a_call.end();
        return known[file] = calls;
    };
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src / "backends")) {
        const auto& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".hpp"))
            continue;
        ++files;
        // A header counts with the source file of its name, which implements it.
        auto source = path;
        source.replace_extension(".cpp");
        const bool calls = calls_engine(path) || (path.extension() == ".hpp" &&
                                                  fs::exists(source) && calls_engine(source));
        EXPECT_TRUE(calls) << path.lexically_relative(root).string()
                           << " calls no engine: its rule belongs in a portable layer";
    }
    EXPECT_GT(files, 0);
}

// The checker itself: one allowed and one forbidden include per rule.
TEST(Layers, CheckerTellsAllowedFromForbiddenIncludes) {
    const auto layer_of = [](std::string_view folder) -> const Layer& {
        for (const auto& layer : layers()) {
            if (layer.folder == folder)
                return layer;
        }
        throw std::runtime_error("no layer " + std::string(folder));
    };
    struct Case {
        std::string_view folder;
        Include include;
        bool allowed;
    };
    const Case cases[] = {
        {"src/host", {"gtk/gtk.h", true}, false},
        {"src/filter", {"webkit2/webkit2.h", true}, false},
        {"src/extensions", {"glib.h", true}, false},
        {"src/webview", {"glib-object.h", true}, false},
        {"src/host", {"nlohmann/json.hpp", true}, true},
        {"src/filter", {"unicode/uidna.h", true}, true},
        {"src/webview", {"host/host_state.hpp", false}, false},
        {"src/webview", {"backends/webkitgtk/view/web_view.hpp", false}, false},
        {"src/contract", {"webview/handlers.hpp", false}, false},
        {"src/contract", {"contract/status.hpp", false}, true},
        {"src/webview", {"contract/webview.hpp", false}, true},
        {"src/webview", {"url/url.hpp", false}, true},
        {"src/base", {"url/url.hpp", false}, false},
        {"src/extensions", {"files/atomic_write.hpp", false}, true},
        {"src/files", {"extensions/unpacked/extension_registry.hpp", false}, false},
        {"src/host", {"windows.h", true}, false},
        {"src/webview", {"shobjidl.h", true}, false},
        {"tests/fake", {"host/host_state.hpp", false}, true},
        {"tests/fake", {"backends/webkitgtk/app/main_window.hpp", false}, false},
        {"src/url", {"filter/request_decision.hpp", false}, false},
        {"src/host", {"url/url_host.hpp", false}, false},
        {"src/host", {"url/url.hpp", false}, true},
        {"src/url", {"url/url_host.hpp", false}, true},
        {"src/filter", {"extensions/extension_request.hpp", false}, false},
        {"src/host", {"extensions/extension_request.hpp", false}, true},
        {"src/host", {"contract/event_loop.hpp", false}, true},
        {"src/host", {"backends/webkitgtk/app/main_window.hpp", false}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fault(layer_of(c.folder), c.include).empty(), c.allowed)
            << c.folder << " including " << c.include.header;
    }
    // The Win32 allowance: the API's headers, in a *_win32.cpp of the files layer or the fake.
    struct FileCase {
        std::string_view folder;
        std::string_view file;
        Include include;
        bool allowed;
    };
    const FileCase file_cases[] = {
        {"src/files", "src/files/os_files_win32.cpp", {"windows.h", true}, true},
        {"tests/fake", "tests/fake/child_process_win32.cpp", {"shellapi.h", true}, true},
        {"src/files", "src/files/atomic_write.cpp", {"windows.h", true}, false},
        {"src/files", "src/files/os_files_win32.hpp", {"windows.h", true}, false},
        {"src/files", "src/files/old/os_files_win32.cpp", {"windows.h", true}, false},
        {"src/host", "src/host/stored_files_win32.cpp", {"windows.h", true}, false},
        {"src/files", "src/files/os_files_win32.cpp", {"WebView2.h", true}, false},
        {"src/files", "src/files/os_files_win32.cpp", {"gtk/gtk.h", true}, false},
        {"src/files", "src/files/os_files_win32.cpp", {"host/host_state.hpp", false}, false},
    };
    for (const auto& c : file_cases) {
        EXPECT_EQ(fault(layer_of(c.folder), c.include, c.file).empty(), c.allowed)
            << c.file << " including " << c.include.header;
    }
}

TEST(Layers, IncludesAreReadAsTheCompilerReadsThem) {
    const fs::path file = fs::temp_directory_path() / "veska_layers_test.hpp";
    {
        std::ofstream out(file);
        out << "#pragma once\n"
               "#include <gtk/gtk.h>\n"
               "  #  include \"host/host_state.hpp\"  // note\n"
               "// #include is mentioned in a comment\n"
               "#include_next <x.h>\n";
    }
    const auto found = includes_of(file);
    fs::remove(file);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].header, "gtk/gtk.h");
    EXPECT_TRUE(found[0].system);
    EXPECT_EQ(found[1].header, "host/host_state.hpp");
    EXPECT_FALSE(found[1].system);
    EXPECT_EQ(found[1].line, 3);
    EXPECT_EQ(found[2].header, "x.h");
}

}  // namespace
