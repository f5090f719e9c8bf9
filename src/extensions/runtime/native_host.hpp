#pragma once
// Native messaging hosts as Chromium finds and checks them on Linux: a manifest <name>.json in
// the user's folder (<config>/chromium/NativeMessagingHosts) or the system's
// (/etc/chromium/native-messaging-hosts), the user's first. VESKA_NATIVE_MESSAGING_HOSTS, when
// set, names the one folder searched instead (tests). The manifest must name the host, give an
// absolute path to a program, the type "stdio", and list this extension's origin
// chrome-extension://<id>/ in allowed_origins.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veska::extensions {

// Chromium's words for each way a connection fails.
inline constexpr std::string_view kNativeInvalidName =
    "Invalid native messaging host name specified.";
inline constexpr std::string_view kNativeNotFound = "Specified native messaging host not found.";
inline constexpr std::string_view kNativeForbidden =
    "Access to the specified native messaging host is forbidden.";
inline constexpr std::string_view kNativeFailedToStart = "Failed to start native messaging host.";
inline constexpr std::string_view kNativeExited = "Native host has exited.";
inline constexpr std::string_view kNativeError =
    "Error when communicating with the native messaging host.";

inline constexpr std::string_view kNativeHostsVariable = "VESKA_NATIVE_MESSAGING_HOSTS";
inline constexpr std::size_t kNativeManifestLimit = 1 << 20;

// Lower-case letters, digits, "_" and "."; no "." at either end and never two in a row.
bool valid_native_host_name(std::string_view name);

// The folders searched, in order. variable: the value of VESKA_NATIVE_MESSAGING_HOSTS, if set.
std::vector<std::filesystem::path> native_host_folders(std::optional<std::string> variable,
                                                       const std::filesystem::path& user_config);

struct NativeHost {
    std::string name;
    std::string path;  // absolute, run as given (no shell)
};

struct NativeHostLookup {
    std::optional<NativeHost> host;
    std::string_view error;  // one of the texts above when there is no host
};

// Checks one manifest's text for the host `name` and the extension `extension_id`.
NativeHostLookup check_native_host_manifest(std::string_view text, std::string_view name,
                                            std::string_view extension_id);

// Finds and checks the host's manifest in the folders.
NativeHostLookup find_native_host(std::string_view name, std::string_view extension_id,
                                  const std::vector<std::filesystem::path>& folders);

// The one argument Chromium gives the host on Linux: the caller's origin.
std::string native_host_origin(std::string_view extension_id);

}  // namespace veska::extensions
