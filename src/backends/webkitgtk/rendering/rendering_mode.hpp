#pragma once
// How the web views paint on this machine, decided once per run before the first view exists.
// Where only a software GL renderer is found (Mesa's llvmpipe, softpipe or swrast: no GPU, or
// LIBGL_ALWAYS_SOFTWARE set), WebKit's accelerated compositing would run its GL on the CPU: it
// costs about 30 MiB per tab and 200 MiB in the chrome's web process, and the first start
// compiles shaders for seconds. There every view, chrome and tabs, paints without it, but for a
// tab whose page went fullscreen (composite_for_fullscreen). Where a GPU renders, the tabs keep
// WebKit's default.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

namespace veska::webkitgtk {

enum class Rendering { Composited, Software };

// One EGL device as EGL_EXT_device_query describes it.
struct GlDevice {
    bool software = false;    // EGL_MESA_device_software
    std::string device_file;  // EGL_DRM_DEVICE_FILE_EXT or the render node; empty when none
};

// The decision from what EGL lists: software when Mesa is told to render in software, or when
// no device but a software one is there. Devices unknown (no device enumeration): composited,
// WebKit's default.
Rendering rendering_for(const std::optional<std::vector<GlDevice>>& devices,
                        const char* libgl_always_software);

// This run's mode, from the EGL devices and the environment; asked once, then remembered.
Rendering rendering();

// Sets a new view's settings for the mode: in software mode accelerated compositing (until the
// view's page enters fullscreen, below) and the GPU 2-D canvas are off. The chrome view's own
// switch is apart (chrome_painting.hpp), so in composited mode this leaves the settings alone.
void apply_rendering(WebKitSettings* settings);

// A view's page is entering fullscreen. In software mode the view is composited from then on,
// for the rest of its life: WebKit paints a video that is itself the fullscreen element only in
// a compositing layer (without one its picture stays black under the controls), and a view that
// leaves compositing while a video plays loses its web process (WebKit 2.50). WebKit's DMA-BUF
// renderer, which that compositing draws through, is therefore left on in software mode too. In
// composited mode the view keeps its settings.
void composite_for_fullscreen(WebKitWebView* view);

}  // namespace veska::webkitgtk
