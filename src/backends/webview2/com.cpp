/*
 * Converts text between UTF-8 and UTF-16 with the Win32 converters, each time asking for the
 * length first and then filling a string of that size, and makes task-allocator copies of strings.
 */
#include "backends/webview2/com.hpp"

#include <cstring>

namespace veska::webview2 {

std::wstring wide(std::string_view text) {
    // The converters report an error for a zero length, so empty text never reaches them.
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
    return out;
}

std::string utf8(std::wstring_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

LPWSTR co_copy(std::wstring_view text) {
    // One unit more for the terminator: "abc" takes 4 units, 8 bytes.
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
    copy[text.size()] = L'\0';
    return copy;
}

}  // namespace veska::webview2
