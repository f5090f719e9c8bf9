/*
 * Decides once per process whether web views composite or paint in software, and applies the
 * result to WebKit settings. egl_devices() lists what EGL can see, rendering_for() weighs that
 * list against LIBGL_ALWAYS_SOFTWARE, and rendering() keeps the verdict for the two functions that
 * change settings. A query EGL cannot answer is kept apart from an empty device list: the first
 * leads to compositing, the second to software.
 */
#include "backends/webkitgtk/rendering/rendering_mode.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <cstring>

namespace veska::webkitgtk {
namespace {

bool has_extension(const char* list, const char* name) {
    if (!list)
        return false;
    const std::size_t length = std::strlen(name);
    // A plain substring search would find EGL_EXT_device_drm inside
    // EGL_EXT_device_drm_render_node, so a hit counts only between spaces or the ends of the list;
    // otherwise the search goes on one character later.
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

// The devices EGL enumerates, without initialising a display: that would load the GL driver
// (and LLVM for llvmpipe) into this process, about 100 ms and 50 MiB.
std::optional<std::vector<GlDevice>> egl_devices() {
    // Client extensions belong to no display; a null answer reads as an empty list in
    // has_extension().
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!has_extension(client, "EGL_EXT_device_enumeration") ||
        !has_extension(client, "EGL_EXT_device_query")) {
        return std::nullopt;
    }
    auto query_devices =
        reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto query_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
        eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (!query_devices || !query_string)
        return std::nullopt;
    EGLint count = 0;
    // The first call only asks for the number of devices; the second fills the handles and writes
    // back how many it gave, which bounds the loop below.
    if (!query_devices(0, nullptr, &count) || count < 0)
        return std::nullopt;
    std::vector<EGLDeviceEXT> handles(static_cast<std::size_t>(count));
    if (count > 0 && !query_devices(count, handles.data(), &count))
        return std::nullopt;
    std::vector<GlDevice> devices;
    for (EGLint i = 0; i < count; ++i) {
        const char* extensions = query_string(handles[i], EGL_EXTENSIONS);
        GlDevice device;
        device.software = has_extension(extensions, "EGL_MESA_device_software");
        const char* file = nullptr;
        // The render node is preferred, the primary device file is the fallback. A device with
        // neither keeps an empty name, which rendering_for() does not count as a GPU.
        if (has_extension(extensions, "EGL_EXT_device_drm_render_node"))
            file = query_string(handles[i], EGL_DRM_RENDER_NODE_FILE_EXT);
        if (!file && has_extension(extensions, "EGL_EXT_device_drm"))
            file = query_string(handles[i], EGL_DRM_DEVICE_FILE_EXT);
        device.device_file = file ? file : "";
        devices.push_back(std::move(device));
    }
    eglGetError();  // a failed string query leaves an error behind; it is not WebKit's
    return devices;
}

}  // namespace

Rendering rendering_for(const std::optional<std::vector<GlDevice>>& devices,
                        const char* libgl_always_software) {
    // Mesa renders in software for any value but "0" or "false".
    if (libgl_always_software && *libgl_always_software &&
        std::strcmp(libgl_always_software, "0") != 0 &&
        std::strcmp(libgl_always_software, "false") != 0) {
        // Decided before the devices are looked at, so "1" gives software even with a GPU present;
        // an unset or empty variable falls through.
        return Rendering::Software;
    }
    // No list means unknown, not that there is no GPU.
    if (!devices)
        return Rendering::Composited;
    // One hardware device with a file is enough: llvmpipe alone gives software, llvmpipe beside a
    // card with a render node gives compositing.
    for (const auto& device : *devices) {
        if (!device.software && !device.device_file.empty())
            return Rendering::Composited;
    }
    return Rendering::Software;
}

Rendering rendering() {
    // Initialised on the first call, so EGL is asked once and later changes to the environment
    // have no effect.
    static const Rendering mode =
        rendering_for(egl_devices(), std::getenv("LIBGL_ALWAYS_SOFTWARE"));
    return mode;
}

void apply_rendering(WebKitSettings* settings) {
    // When compositing, the settings are left as they came.
    if (rendering() != Rendering::Software)
        return;
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
}

void composite_for_fullscreen(WebKitWebView* view) {
    if (rendering() != Rendering::Software)
        return;
    // Overrides the policy apply_rendering() set, on this view's settings object, so any view
    // sharing that object switches too. Canvas acceleration stays as it was.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
}

}  // namespace veska::webkitgtk
