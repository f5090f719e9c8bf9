// The web-process side of the low memory level. When a hidden tab's view asks, its web process
// does what WebKit itself does when the system runs low on memory: it drops the caches it can
// fill again (decoded images, the memory cache, fonts, compiled code), collects the JavaScript
// heap and hands freed heap back to the system. The page stays loaded and shows as before when
// the tab comes back; what was dropped is rebuilt as needed.

#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <malloc.h>
#include <webkit2/webkit-web-extension.h>

#include "backends/webkitgtk/rendering/memory_level_protocol.hpp"

namespace {

// WebKit offers no public call for its memory-pressure relief, so it is looked up by name: WTF's
// MemoryPressureHandler::singleton() and releaseMemory(Critical::Yes, Synchronous::Yes), whose
// two arguments are bool-sized enums. The mangled names carry the argument types, so a WebKit
// whose call differs is simply not found; then only the public garbage-collection hint is used.
bool release_like_webkit() {
    using Singleton = void* (*)();
    using Release = void (*)(void* handler, bool critical, bool synchronous);
    static const auto singleton = reinterpret_cast<Singleton>(
        dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler9singletonEv"));
    static const auto release = reinterpret_cast<Release>(
        dlsym(RTLD_DEFAULT,
              "_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE"));
    if (!singleton || !release)
        return false;
    release(singleton(), true, true);
    return true;
}

void collect_garbage(WebKitWebPage* page) {
    // All pages of a web process share one JavaScript heap; the page's main frame is a way in.
    // WebKit marks these calls deprecated (a frame of another site may live in another
    // process), but a page's main frame is always here.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    JSGlobalContextRef context =
        frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (context)
        JSGarbageCollect(context);
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message),
                  veska::webkitgtk::memory_level::kLowMessage) != 0) {
        return FALSE;
    }
    if (!release_like_webkit())
        collect_garbage(page);
    malloc_trim(0);  // the C heap of the libraries below WebKit
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
