#include "backends/webkitgtk/app/single_instance.hpp"

#include <string>

#include "backends/webkitgtk/app/event_loop.hpp"
#include "backends/webkitgtk/app/main_window.hpp"
#include "host/instance_id.hpp"

namespace veska::webkitgtk {

SingleInstance::SingleInstance(const std::filesystem::path& data_folder, GtkEventLoop& loop,
                               int argc, char** argv)
    : loop_(loop) {
    const auto id = host::application_id(data_folder);
    // The command line goes to the running program as it was given; it alone decides what of
    // it to open.
    application_ = GObjectPtr<GtkApplication>(
        gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE), adopt_ref);
    auto* application = G_APPLICATION(application_.get());
    // Without a session bus registering fails, or succeeds as a primary of its own: either way
    // this start runs on its own.
    g_autoptr(GError) error = nullptr;
    if (!g_application_register(application, nullptr, &error))
        return;
    if (g_application_get_is_remote(application)) {
        // Hands the command line to the running program and returns once it has answered.
        g_application_run(application, argc, argv);
        handed_over_ = true;
        return;
    }
    command_line_ =
        SignalConnection(application, "command-line", G_CALLBACK(on_command_line), this);
}

int SingleInstance::on_command_line(GApplication*, GApplicationCommandLine* command_line,
                                    gpointer self) {
    auto& instance = *static_cast<SingleInstance*>(self);
    // Each address becomes a host event; the host opens what is a web address. Presenting is
    // the window's own business, like its close button.
    const auto proxy = instance.loop_.create_proxy();
    int argc = 0;
    g_auto(GStrv) argv = g_application_command_line_get_arguments(command_line, &argc);
    for (int i = 1; i < argc; ++i)
        proxy.post("open 0 " + std::string(argv[i]));
    if (auto* window = instance.loop_.main_window())
        gtk_window_present(window->gtk_window());
    return 0;
}

}  // namespace veska::webkitgtk
