#pragma once
// The one top-level window: a GtkWindow whose content is a GtkOverlay. Every web view is an
// overlay child placed at its stored rectangle by "get-child-position"; later children lie on
// top. Close requests, size and scale changes become events in the loop's queue.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

#include "backends/webkitgtk/gobject_ptr.hpp"
#include "contract/event_loop.hpp"
#include "contract/webview.hpp"

namespace veska::webkitgtk {

class EventQueue;
class FullscreenNotice;
class GtkEventLoop;
class KeyRouter;

class MainWindow : public platform::Window {
  public:
    static std::unique_ptr<MainWindow> create(const platform::WindowAttributes& attributes,
                                              std::weak_ptr<EventQueue> queue, GtkEventLoop* loop);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    platform::ClientSize client_size() const override;
    double scale_factor() const override;
    platform::ClientSize restored_size() const override;

    GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
    // Routes the window's keys (held after shortcuts, handed back to the view they came from).
    const std::shared_ptr<KeyRouter>& key_router() const { return key_router_; }

    // Lays a view over the others, at bounds (none: the whole client area).
    void add_view(GtkWidget* view, const std::optional<webview::Rect>& bounds);
    void set_view_bounds(GtkWidget* view, const webview::Rect& bounds);
    void remove_view(GtkWidget* view);
    // Lays a widget at bounds directly above a view of the window, below what lies over that.
    void add_view_above(GtkWidget* widget, GtkWidget* view, const webview::Rect& bounds);
    // While any part of the window asks for it, each key press and mouse-button press in the
    // window is posted as an Input event (a dead view's cover waits for the user).
    void report_input(bool report);
    // Lays a widget over the others at its natural size, centred, top pixels below the top
    // edge; clicks go through it to what lies below.
    void add_floating(GtkWidget* widget, int top);
    // Moves a widget of the window above all the others.
    void raise_view(GtkWidget* widget);

    // A view whose page went fullscreen (null: none): it covers the whole client area above
    // everything else, whatever bounds the host gave it; those apply again afterwards, and the
    // views below are unmapped until then. A view that enters shows the fullscreen notice over
    // it. When the keyboard focus moves to another widget of the window, leave is called.
    void set_fullscreen_view(GtkWidget* view, std::function<void()> leave = {});

  private:
    MainWindow(std::weak_ptr<EventQueue> queue, GtkEventLoop* loop);
    void post(platform::Event::Kind kind);
    void unmap_below_fullscreen();

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static void on_gdk_event(GdkEvent* event, gpointer self);
    static void on_set_focus(GtkWindow*, GtkWidget* widget, gpointer self);
    static void on_size_allocate(GtkWidget*, GdkRectangle* allocation, gpointer self);
    static void on_scale_factor(GObject*, GParamSpec*, gpointer self);
    static gboolean on_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation,
                                      gpointer self);

    std::weak_ptr<EventQueue> queue_;
    GtkEventLoop* loop_;
    GtkWidget* window_ = nullptr;  // destroyed with this object
    GtkWidget* overlay_ = nullptr;
    std::shared_ptr<KeyRouter> key_router_;  // released before the window
    GtkWidget* fullscreen_ = nullptr;
    std::function<void()> leave_fullscreen_;
    std::vector<GtkWidget*> unmapped_;  // the views below fullscreen_, children of overlay_
    std::unique_ptr<FullscreenNotice> fullscreen_notice_;  // released before the window
    int input_reports_ = 0;
    int default_width_ = 0;
    int default_height_ = 0;
    int width_ = -1;  // last allocation of the client area, logical; -1 before the first
    int height_ = -1;
    // Maximized, fullscreen or tiled: the size then is the screen's, not the user's.
    bool screen_sized_ = false;
    int restored_width_ = -1;  // the last allocation while not screen-sized
    int restored_height_ = -1;
    SignalConnection delete_;
    SignalConnection state_;
    SignalConnection size_;
    SignalConnection scale_;
    SignalConnection position_;
    SignalConnection focus_;
};

}  // namespace veska::webkitgtk
