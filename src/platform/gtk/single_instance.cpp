#include "platform/gtk/single_instance.hpp"

#include <system_error>

#include "platform/gtk/event_loop.hpp"
#include "platform/gtk/main_window.hpp"

namespace veska::gtk {

std::string application_id(const std::filesystem::path& data_folder) {
    std::error_code error;
    auto real = std::filesystem::weakly_canonical(data_folder, error);
    if (error)
        real = std::filesystem::absolute(data_folder, error).lexically_normal();
    const auto& bytes = real.native();
    g_autofree gchar* digest = g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    // 128 bits of the digest; an element of an id must not start with a digit.
    return "app.veska.Veska.f" + std::string(digest, 32);
}

SingleInstance::SingleInstance(const std::filesystem::path& data_folder, GtkEventLoop& loop)
    : loop_(loop) {
    const auto id = application_id(data_folder);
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

}  // namespace veska::gtk
