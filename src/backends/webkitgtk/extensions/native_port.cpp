/*
 * Runs a native messaging host as a child process and exchanges framed messages over its stdin and
 * stdout. start() spawns it and begins a chain of reads, in which on_read feeds the frame reader
 * and asks for the next chunk; post() queues frames that write_next sends one at a time. Each read
 * and write carries a Pending, whose weak link tells the callback whether the port still exists.
 * end() reports once and stops both directions, while the process is stopped when the port is
 * destroyed.
 */
#include "backends/webkitgtk/extensions/native_port.hpp"

#include <gio/gunixinputstream.h>
#include <gio/gunixoutputstream.h>
#include <glib-unix.h>

#include <csignal>
#include <utility>

namespace veska::webkitgtk {

namespace {

constexpr gsize kReadChunk = 64 * 1024;
constexpr guint kKillAfterMs = 2000;

// What an asynchronous call carries: the port, if it is still there.
struct Pending {
    std::weak_ptr<NativePort*> port;
    std::string frame;  // a write's bytes, kept until it finishes whatever happens to the port
};

// Null once the port is gone: its destructor clears the cell, and the weak pointer expires with
// it.
NativePort* alive(const Pending& pending) {
    auto port = pending.port.lock();
    return port ? *port : nullptr;
}

// Asks the host to end, and kills it when it has not two seconds later. GSubprocess reaps it.
void stop_process(GSubprocess* process) {
    // The identifier is null once the process has exited, and then there is nothing left to
    // signal.
    if (!g_subprocess_get_identifier(process))
        return;
    g_subprocess_send_signal(process, SIGTERM);
    // The timer takes its own reference, because the port's is released when its destructor
    // finishes.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, kKillAfterMs,
        [](gpointer data) -> gboolean {
            auto* host = G_SUBPROCESS(data);
            if (g_subprocess_get_identifier(host))
                g_subprocess_force_exit(host);
            return G_SOURCE_REMOVE;
        },
        g_object_ref(process), g_object_unref);
}

}  // namespace

std::unique_ptr<NativePort> NativePort::start(const extensions::NativeHost& host,
                                              const std::string& origin, Events events) {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
        G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE));
    g_autofree char* folder = g_path_get_dirname(host.path.c_str());
    g_subprocess_launcher_set_cwd(launcher, folder);
    const char* argv[] = {host.path.c_str(), origin.c_str(), nullptr};
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv, &error);
    g_object_unref(launcher);
    // A failed spawn is told by the null return alone; no event is called.
    if (!process) {
        g_error_free(error);
        return nullptr;
    }
    // GSubprocess's pipes block; a long message to a host that writes back while it reads
    // would then hold the main loop in write(). Without blocking, GIO writes what fits and waits
    // on the loop for the rest.
    g_unix_set_fd_nonblocking(
        g_unix_output_stream_get_fd(G_UNIX_OUTPUT_STREAM(g_subprocess_get_stdin_pipe(process))),
        TRUE, nullptr);
    g_unix_set_fd_nonblocking(
        g_unix_input_stream_get_fd(G_UNIX_INPUT_STREAM(g_subprocess_get_stdout_pipe(process))),
        TRUE, nullptr);
    std::unique_ptr<NativePort> port(new NativePort(process, std::move(events)));
    port->read_next();
    return port;
}

NativePort::NativePort(GSubprocess* process, Events events)
    : process_(process, adopt_ref),
      cancellable_(g_cancellable_new(), adopt_ref),
      events_(std::move(events)),
      self_(std::make_shared<NativePort*>(this)) {}

NativePort::~NativePort() {
    *self_ = nullptr;
    // Cancelled calls still run their callbacks later, from the main loop; those own their Pending
    // and find the port gone.
    g_cancellable_cancel(cancellable_.get());
    // The host sees its stdin end, as when Chromium closes the port.
    g_output_stream_close(g_subprocess_get_stdin_pipe(process_.get()), nullptr, nullptr);
    stop_process(process_.get());
}

void NativePort::read_next() {
    g_input_stream_read_bytes_async(g_subprocess_get_stdout_pipe(process_.get()), kReadChunk,
                                    G_PRIORITY_DEFAULT, cancellable_.get(), on_read,
                                    new Pending{self_, {}});
}

void NativePort::on_read(GObject* stream, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &error);
    if (error)
        g_error_free(error);
    auto* port = alive(*pending);
    if (!port) {
        if (bytes)
            g_bytes_unref(bytes);
        return;
    }
    gsize size = 0;
    const auto* chars = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
    // The end of the output gives an empty chunk and a failed or cancelled read gives none, so
    // both arrive here as size 0. If end() has already run, calling it again changes nothing.
    if (size == 0) {
        if (bytes)
            g_bytes_unref(bytes);
        port->end(extensions::kNativeExited);
        return;
    }
    // Chunks do not follow message borders. If one holds a message and a half, the loop delivers
    // the first, then gets NeedMore and waits for the next chunk.
    port->reader_.feed(std::string_view(chars, size));
    g_bytes_unref(bytes);
    std::string message;
    for (;;) {
        const auto read = port->reader_.next(message);
        if (read == extensions::NativeFrameReader::Result::NeedMore)
            break;
        if (read == extensions::NativeFrameReader::Result::Invalid) {
            port->end(extensions::kNativeError);
            return;
        }
        port->events_.message(std::move(message));
        // The listener may have let the port go.
        port = alive(*pending);
        if (!port)
            return;
    }
    // Asking again only here keeps a single read in flight.
    port->read_next();
}

void NativePort::post(std::string_view message) {
    if (ended_)
        return;
    auto frame = extensions::native_frame(message);
    if (!frame) {
        // The caller learns of a message that cannot be framed through events_.ended, and the port
        // may be gone when post() returns.
        end(extensions::kNativeError);
        return;
    }
    frames_.push_back(std::move(*frame));
    write_next();
}

void NativePort::write_next() {
    // GIO allows one pending operation per stream, so later frames wait in frames_ until
    // on_written calls this again.
    if (writing_ || frames_.empty())
        return;
    writing_ = true;
    auto* pending = new Pending{self_, std::move(frames_.front())};
    frames_.pop_front();
    g_output_stream_write_all_async(g_subprocess_get_stdin_pipe(process_.get()),
                                    pending->frame.data(), pending->frame.size(),
                                    G_PRIORITY_DEFAULT, cancellable_.get(), on_written, pending);
}

void NativePort::on_written(GObject* stream, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    const bool done =
        g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, &error);
    if (error)
        g_error_free(error);
    auto* port = alive(*pending);
    if (!port || port->ended_)
        return;
    port->writing_ = false;
    if (!done) {
        port->end(extensions::kNativeError);
        return;
    }
    port->write_next();
}

void NativePort::end(std::string_view error) {
    if (ended_)
        return;
    ended_ = true;
    // The open read and write now finish with errors, and ended_, set above, keeps their callbacks
    // from reporting a second end.
    g_cancellable_cancel(cancellable_.get());
    frames_.clear();
    // Moving the listener out keeps it alive while it runs, even if it destroys the port that held
    // it.
    auto ended = std::move(events_.ended);
    ended(error);  // may destroy this port
}

}  // namespace veska::webkitgtk
