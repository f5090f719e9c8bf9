// The veska program as the end-to-end tests run it when they need to read the UI page: the same
// start-up, views and web-process module, plus readers that copy the shield button's title
// ("Werbeblocker · 3 blockiert", "Filterfehler", …) into FILE, the address bar's text into
// FILE.bar, what the toolbar and the strip show of loads and icons into FILE.load and the address
// suggestions' rows (one a line) into FILE.offers and the tabs' titles into FILE.tabs whenever they
// change, each pop-up a view opens into FILE.popup (see write_popup), one that lists the GTK labels
// and buttons on screen (the download list, the bars over a tab, a dialog's text fields) with their
// places into WIDGETS, so that a test can read and click them, and a host clock that SIGUSR2 moves
// on by the UI view's restart window (it says so on stdout), so that a test need not wait for the
// minute; the extensions' action rows into FILE.actions and their pages over the window into
// FILE.pages. Only this test program has them; nothing a page does can reach them.
//   veska_page_probe FILE [WIDGETS]

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "backends/webkitgtk/app/desktop.hpp"
#include "backends/webkitgtk/app/event_loop.hpp"
#include "backends/webkitgtk/app/single_instance.hpp"
#include "backends/webkitgtk/view/view_factory.hpp"
#include "host/startup.hpp"
#include "host/ui_view.hpp"

namespace {

struct Reader {
    std::string path;
    const char* script;
    std::string last;
    bool reading = false;
};

struct WidgetReader {
    std::string path;
    std::string last;
};

// The UI web view is the one web view whose document is the embedded data: page.
WebKitWebView* find_ui_view(GtkWidget* widget) {
    if (WEBKIT_IS_WEB_VIEW(widget)) {
        const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(widget));
        return uri && g_str_has_prefix(uri, "data:") ? WEBKIT_WEB_VIEW(widget) : nullptr;
    }
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    WebKitWebView* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child && !found; child = child->next)
        found = find_ui_view(GTK_WIDGET(child->data));
    g_list_free(children);
    return found;
}

void write_file(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    if (g_file_set_contents(temporary.c_str(), text.data(), static_cast<gssize>(text.size()),
                            nullptr)) {
        std::rename(temporary.c_str(), path.c_str());
    }
}

void on_read(GObject* view, GAsyncResult* result, gpointer data) {
    auto& reader = *static_cast<Reader*>(data);
    reader.reading = false;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (!value)
        return;
    if (jsc_value_is_string(value)) {
        g_autofree char* text = jsc_value_to_string(value);
        if (reader.last != text) {
            reader.last = text;
            write_file(reader.path, reader.last);
        }
    }
    g_object_unref(value);
}

gboolean sample(gpointer data) {
    auto& reader = *static_cast<Reader*>(data);
    if (reader.reading)
        return G_SOURCE_CONTINUE;
    GList* windows = gtk_window_list_toplevels();
    WebKitWebView* ui = nullptr;
    for (GList* window = windows; window && !ui; window = window->next)
        ui = find_ui_view(GTK_WIDGET(window->data));
    g_list_free(windows);
    if (ui) {
        reader.reading = true;
        webkit_web_view_evaluate_javascript(ui, reader.script, -1, nullptr, nullptr, nullptr,
                                            on_read, &reader);
    }
    return G_SOURCE_CONTINUE;
}

// FILE.pages: the extension pages shown over the window (popups, options pages), one a line:
// address, title, and the place x, y, width, height in the window, tab-separated.
void list_extension_pages(GtkWidget* widget, std::string& out) {
    if (WEBKIT_IS_WEB_VIEW(widget)) {
        const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(widget));
        // Shown: mapped, and neither it nor what holds it transparent.
        bool seen = gtk_widget_get_mapped(widget);
        for (GtkWidget* up = widget; seen && up; up = gtk_widget_get_parent(up))
            seen = gtk_widget_get_opacity(up) > 0.5;
        if (uri && g_str_has_prefix(uri, "chrome-extension://") && seen) {
            const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(widget));
            GtkAllocation place;
            gtk_widget_get_allocation(widget, &place);
            // An overlay's child has a window of its own: its place in the top-level one.
            gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0,
                                             &place.x, &place.y);
            out += std::string(uri) + "\t" + (title ? title : "") + "\t" + std::to_string(place.x) +
                   "\t" + std::to_string(place.y) + "\t" + std::to_string(place.width) + "\t" +
                   std::to_string(place.height) + "\n";
        }
        return;
    }
    if (!GTK_IS_CONTAINER(widget))
        return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next)
        list_extension_pages(GTK_WIDGET(child->data), out);
    g_list_free(children);
}

gboolean sample_extension_pages(gpointer data) {
    auto& reader = *static_cast<WidgetReader*>(data);
    std::string out;
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window; window = window->next)
        list_extension_pages(GTK_WIDGET(window->data), out);
    g_list_free(windows);
    if (out != reader.last) {
        reader.last = out;
        write_file(reader.path, out);
    }
    return G_SOURCE_CONTINUE;
}

// How far the host's clock runs ahead of the steady clock.
std::chrono::steady_clock::duration clock_ahead{};

gboolean move_clock_on(gpointer) {
    clock_ahead += veska::host::kUiRestartWindow;
    std::printf("veska_page_probe: clock +%lld s\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::seconds>(clock_ahead).count()));
    std::fflush(stdout);
    return G_SOURCE_CONTINUE;
}

// One line per label or button on screen: window title, kind, text, x, y, width, height on the
// screen, and 1 when it takes clicks.
void list_widgets(GtkWidget* widget, const char* title, std::string& out) {
    if (!gtk_widget_get_mapped(widget))
        return;
    const bool button = GTK_IS_BUTTON(widget);
    const bool entry = GTK_IS_ENTRY(widget);
    const char* text = button                 ? gtk_button_get_label(GTK_BUTTON(widget))
                       : GTK_IS_LABEL(widget) ? gtk_label_get_text(GTK_LABEL(widget))
                       : entry                ? gtk_entry_get_text(GTK_ENTRY(widget))
                                              : nullptr;
    if (text) {
        GtkWidget* top = gtk_widget_get_toplevel(widget);
        int x = 0, y = 0, origin_x = 0, origin_y = 0;
        gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
        gdk_window_get_origin(gtk_widget_get_window(top), &origin_x, &origin_y);
        out += std::string(title) + "\t" +
               (button  ? "button"
                : entry ? "entry"
                        : "label") +
               "\t" + text + "\t" + std::to_string(origin_x + x) + "\t" +
               std::to_string(origin_y + y) + "\t" +
               std::to_string(gtk_widget_get_allocated_width(widget)) + "\t" +
               std::to_string(gtk_widget_get_allocated_height(widget)) + "\t" +
               (gtk_widget_is_sensitive(widget) ? "1" : "0") + "\n";
    }
    if (button || !GTK_IS_CONTAINER(widget))
        return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next)
        list_widgets(GTK_WIDGET(child->data), title, out);
    g_list_free(children);
}

gboolean sample_widgets(gpointer data) {
    auto& reader = *static_cast<WidgetReader*>(data);
    std::string out;
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window; window = window->next) {
        const char* title = gtk_window_get_title(GTK_WINDOW(window->data));
        list_widgets(GTK_WIDGET(window->data), title ? title : "", out);
    }
    g_list_free(windows);
    if (out != reader.last) {
        reader.last = out;
        write_file(reader.path, out);
    }
    return G_SOURCE_CONTINUE;
}

int popups_seen = 0;

std::string label_of(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget))
        return gtk_label_get_text(GTK_LABEL(widget));
    std::string found;
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child && found.empty(); child = child->next)
            found = label_of(GTK_WIDGET(child->data));
        g_list_free(children);
    }
    return found;
}

// FILE.popup: the number of pop-ups seen so far; "menu" or "list" and "dark" or "light"; then
// for a menu its items, one a line, "-" for a separator and "(off)" after a greyed-out one.
gboolean write_popup(gpointer data) {
    auto* window = static_cast<GtkWidget*>(data);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    const bool dark =
        gtk_style_context_has_class(gtk_widget_get_style_context(window), "veska-chrome");
    std::string text = std::to_string(++popups_seen) + "\n" +
                       (GTK_IS_MENU(child) ? "menu" : "list") + (dark ? " dark\n" : " light\n");
    if (GTK_IS_MENU(child)) {
        GList* items = gtk_container_get_children(GTK_CONTAINER(child));
        for (GList* item = items; item; item = item->next) {
            auto* entry = GTK_WIDGET(item->data);
            if (!gtk_widget_get_visible(entry))
                continue;
            text += GTK_IS_SEPARATOR_MENU_ITEM(entry) ? "-" : label_of(entry);
            text += gtk_widget_get_sensitive(entry) || GTK_IS_SEPARATOR_MENU_ITEM(entry)
                        ? "\n"
                        : " (off)\n";
        }
        g_list_free(items);
    }
    write_file(*static_cast<std::string*>(g_object_get_data(G_OBJECT(window), "probe-path")), text);
    g_object_unref(window);
    return G_SOURCE_REMOVE;
}

// A pop-up window of a web view is read once it is on screen, after the program has styled it.
gboolean on_map(GSignalInvocationHint*, guint, const GValue* values, gpointer path) {
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
    if (GTK_IS_WINDOW(widget) &&
        WEBKIT_IS_WEB_VIEW(gtk_window_get_attached_to(GTK_WINDOW(widget)))) {
        g_object_set_data(G_OBJECT(widget), "probe-path", path);
        g_idle_add(write_popup, g_object_ref(widget));
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: veska_page_probe FILE [WIDGETS [URL...]]\n");
        return 2;
    }
    if (!gtk_init_check(nullptr, nullptr))
        return veska::host::kExitStartupFailed;
    const char* local = std::getenv("LOCALAPPDATA");
    std::optional<std::string> local_app_data = local ? local : g_get_user_data_dir();

    static Reader shield{argv[1], "document.getElementById('shield')?.title ?? ''", {}, false};
    static Reader bar{
        std::string(argv[1]) + ".bar", "document.getElementById('bar')?.value ?? ''", {}, false};
    // {"stop":true,"line":"42%","tabs":["ring","icon","mark"]}: whether the stop button shows,
    // the progress line's width while it shows, and per tab its ring, its site's icon or the mark.
    static Reader load{std::string(argv[1]) + ".load",
                       "(() => { const stop = document.getElementById('stop'), "
                       "line = document.getElementById('progress');"
                       "return JSON.stringify({stop: !!stop && !stop.hidden,"
                       "line: line && !line.hidden ? line.style.width : '',"
                       "tabs: [...document.querySelectorAll('#tabs .tab')].map(t =>"
                       "t.classList.contains('loading') ? 'ring' :"
                       "t.querySelector('canvas') ? 'icon' : 'mark')}); })()",
                       {},
                       false};
    static Reader offers{std::string(argv[1]) + ".offers",
                         "[...document.querySelectorAll('#offers .offer')].map(r => "
                         "r.textContent).join('\\n')",
                         {},
                         false};
    static Reader tabs{std::string(argv[1]) + ".tabs",
                       "[...document.querySelectorAll('#tabs .tab')].map(t => t.title).join('\\n')",
                       {},
                       false};
    // The extensions' actions under their entries in "Erweiterungen", as JSON: per row its
    // title, badge, whether the badge holds only text, the centres of its button and of its
    // "Optionen" button (window pixels; 0 when there is none), and whether its icon is drawn.
    static Reader actions{
        std::string(argv[1]) + ".actions",
        "JSON.stringify([...document.querySelectorAll('.row.action')].map(r => {"
        "const b = r.querySelector('.act'), o = [...r.querySelectorAll('button')]"
        ".find(x => x.textContent === 'Optionen'), badge = r.querySelector('.badge');"
        "const mid = e => e ? [Math.round(e.getBoundingClientRect().left + "
        "e.getBoundingClientRect().width / 2), Math.round(e.getBoundingClientRect().top + "
        "e.getBoundingClientRect().height / 2)] : [0, 0];"
        "return {title: b.title, badge: badge ? badge.textContent : '',"
        "plain: !badge || badge.childElementCount === 0, button: mid(b), options: mid(o),"
        "drawn: r.querySelector('canvas').className !== 'none'}; }))",
        {},
        false};
    static WidgetReader pages{std::string(argv[1]) + ".pages", {}};
    g_timeout_add(100, sample, &actions);
    g_timeout_add(100, sample_extension_pages, &pages);
    g_timeout_add(100, sample, &shield);
    g_timeout_add(100, sample, &bar);
    g_timeout_add(100, sample, &load);
    g_timeout_add(100, sample, &offers);
    g_timeout_add(100, sample, &tabs);
    g_unix_signal_add(SIGUSR2, move_clock_on, nullptr);
    static WidgetReader widgets{argc >= 3 ? argv[2] : "", {}};
    if (argc >= 3)
        g_timeout_add(100, sample_widgets, &widgets);
    static std::string popup_path = std::string(argv[1]) + ".popup";
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, &popup_path,
                               nullptr);

    veska::webkitgtk::GtkEventLoop loop;
    // A later start gets the program's name and the addresses, as veska's command line.
    std::vector<char*> command_line{argv[0]};
    command_line.insert(command_line.end(), argv + std::min(argc, 3), argv + argc);
    veska::webkitgtk::SingleInstance instance(veska::host::data_folder(*local_app_data), loop,
                                              static_cast<int>(command_line.size()),
                                              command_line.data());
    if (instance.handed_over())
        return 0;
    const std::vector<std::string> addresses(argv + std::min(argc, 3), argv + argc);
    veska::webkitgtk::GtkWebViewFactory views;
    veska::webkitgtk::GtkDesktop desktop(loop);
    return veska::host::run(
        loop, views, desktop, std::move(local_app_data),
        [] { return std::chrono::steady_clock::now() + clock_ahead; }, addresses);
}
