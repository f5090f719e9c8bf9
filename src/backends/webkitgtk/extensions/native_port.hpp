#pragma once
// One native messaging host while its port is open: the program of the host's manifest, run
// as given (no shell) with the extension's origin as its one argument and its own folder as the
// working folder, as Chromium starts it on Linux. Messages go to its stdin and come from its
// stdout in native messaging's frames (extensions/runtime/native_framing.hpp), read on the main
// loop; its stderr is Veska's. The port ends when the host closes its stdout or exits, writes a
// bad frame, or the owner lets it go; the host is then asked to end (SIGTERM) and killed when it
// is still there two seconds later.

#include <gio/gio.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "backends/webkitgtk/gobject_ptr.hpp"
#include "extensions/runtime/native_framing.hpp"
#include "extensions/runtime/native_host.hpp"

namespace veska::webkitgtk {

class NativePort {
  public:
    struct Events {
        std::function<void(std::string message)> message;  // JSON
        // Called once, last; the port may be destroyed inside.
        std::function<void(std::string_view error)> ended;
    };

    // None when the program could not be started.
    static std::unique_ptr<NativePort> start(const extensions::NativeHost& host,
                                             const std::string& origin, Events events);
    ~NativePort();
    NativePort(const NativePort&) = delete;
    NativePort& operator=(const NativePort&) = delete;

    // Queues one message (JSON) for the host; a message over the limit ends the port.
    void post(std::string_view message);

  private:
    NativePort(GSubprocess* process, Events events);
    void read_next();
    void write_next();
    void end(std::string_view error);
    static void on_read(GObject* stream, GAsyncResult* result, gpointer data);
    static void on_written(GObject* stream, GAsyncResult* result, gpointer data);

    GObjectPtr<GSubprocess> process_;
    GObjectPtr<GCancellable> cancellable_;
    Events events_;
    extensions::NativeFrameReader reader_;
    std::deque<std::string> frames_;
    bool writing_ = false;
    bool ended_ = false;
    std::shared_ptr<NativePort*> self_;  // for reads and writes that finish after the port
};

}  // namespace veska::webkitgtk
