#include "backends/webkitgtk/app/single_instance.hpp"

#include "backends/webkitgtk/app/event_loop.hpp"
#include "backends/webkitgtk/app/main_window.hpp"
#include "host/instance_id.hpp"

namespace veska::webkitgtk {

SingleInstance::SingleInstance(const std::filesystem::path& data_folder, GtkEventLoop& loop)
    : loop_(loop) {
    const auto id = host::application_id(data_folder);
    application_ = GObjectPtr<GtkApplication>(
        gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS), adopt_ref);
    auto* application = G_APPLICATION(application_.get());
    // Without a session bus registering fails, or succeeds as a primary of its own: either way
    // this start runs on its own.
    g_autoptr(GError) error = nullptr;
    if (!g_application_register(application, nullptr, &error))
        return;
    if (g_application_get_is_remote(application)) {
        // Sends "activate" to the running program and returns once it has gone out.
        g_application_run(application, 0, nullptr);
        handed_over_ = true;
        return;
    }
    activate_ = SignalConnection(application, "activate", G_CALLBACK(on_activate), this);
}

void SingleInstance::on_activate(GApplication*, gpointer self) {
    // Presenting is the window's own business, like its close button: the host is not involved.
    if (auto* window = static_cast<SingleInstance*>(self)->loop_.main_window())
        gtk_window_present(window->gtk_window());
}

}  // namespace veska::webkitgtk
