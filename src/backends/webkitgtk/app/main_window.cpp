#include "backends/webkitgtk/app/main_window.hpp"

#include <cmath>
#include <vector>

#include "backends/webkitgtk/app/event_loop.hpp"
#include "backends/webkitgtk/input/key_router.hpp"
#include "backends/webkitgtk/tools/fullscreen_notice.hpp"

namespace veska::webkitgtk {
namespace {

// The window shows this colour wherever no view has painted yet.
constexpr const char* kWindowStyle = "#veska, #veska overlay { background-color: #1F1F22; }";
constexpr const char* kBoundsKey = "veska-bounds";
constexpr const char* kFloatingKey = "veska-floating-top";

const webview::Rect* stored_bounds(GtkWidget* view) {
    return static_cast<const webview::Rect*>(g_object_get_data(G_OBJECT(view), kBoundsKey));
}

void store_bounds(GtkWidget* view, const webview::Rect& bounds) {
    g_object_set_data_full(G_OBJECT(view), kBoundsKey, new webview::Rect(bounds),
                           [](gpointer rect) { delete static_cast<webview::Rect*>(rect); });
}

// The distance from the top edge of a floating widget (add_floating), or null.
const int* floating_top(GtkWidget* widget) {
    return static_cast<const int*>(g_object_get_data(G_OBJECT(widget), kFloatingKey));
}

int clamp_to_int(std::uint32_t value) {
    return value > static_cast<std::uint32_t>(G_MAXINT) ? G_MAXINT : static_cast<int>(value);
}

}  // namespace

MainWindow::MainWindow(std::weak_ptr<EventQueue> queue, GtkEventLoop* loop)
    : queue_(std::move(queue)), loop_(loop) {}

std::unique_ptr<MainWindow> MainWindow::create(const platform::WindowAttributes& attributes,
                                               std::weak_ptr<EventQueue> queue,
                                               GtkEventLoop* loop) {
    std::unique_ptr<MainWindow> self(new MainWindow(std::move(queue), loop));
    self->window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!self->window_)
        return nullptr;
    auto* window = GTK_WINDOW(self->window_);
    gtk_window_set_title(window, attributes.title.c_str());
    gtk_widget_set_name(self->window_, "veska");
    self->default_width_ = clamp_to_int(attributes.width);
    self->default_height_ = clamp_to_int(attributes.height);
    gtk_window_set_default_size(window, self->default_width_, self->default_height_);

    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kWindowStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(self->window_),
                                              GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    // The overlay has no main child of its own size: every view is an overlay child, so that
    // each one, the UI view included, gets exactly its rectangle. The minimum size is the
    // client area's.
    self->overlay_ = gtk_overlay_new();
    gtk_widget_set_size_request(self->overlay_, clamp_to_int(attributes.min_width),
                                clamp_to_int(attributes.min_height));
    gtk_container_add(GTK_CONTAINER(self->window_), self->overlay_);

    auto* data = self.get();
    self->delete_ = SignalConnection(self->window_, "delete-event", G_CALLBACK(on_delete), data);
    self->state_ =
        SignalConnection(self->window_, "window-state-event", G_CALLBACK(on_window_state), data);
    self->size_ =
        SignalConnection(self->overlay_, "size-allocate", G_CALLBACK(on_size_allocate), data);
    self->scale_ =
        SignalConnection(self->window_, "notify::scale-factor", G_CALLBACK(on_scale_factor), data);
    self->position_ =
        SignalConnection(self->overlay_, "get-child-position", G_CALLBACK(on_child_position), data);
    self->key_router_ = std::make_shared<KeyRouter>(self->window_, self->queue_);
    if (auto events = self->queue_.lock()) {
        events->set_drained_handler([router = std::weak_ptr<KeyRouter>(self->key_router_)] {
            if (auto held = router.lock())
                held->queue_drained();
        });
    }
    self->focus_ = SignalConnection(self->window_, "set-focus", G_CALLBACK(on_set_focus), data);
    // A modal dialog's grab makes GTK drop the window manager's close request for this window;
    // it is taken here, before GTK sees it, so that closing always works.
    gdk_event_handler_set(&MainWindow::on_gdk_event, data, nullptr);
    gtk_widget_show_all(self->window_);
    self->fullscreen_notice_ = std::make_unique<FullscreenNotice>(*self);
    return self;
}

MainWindow::~MainWindow() {
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                          nullptr);
    if (loop_)
        loop_->forget_window(this);
    focus_.disconnect();
    delete_.disconnect();
    state_.disconnect();
    size_.disconnect();
    scale_.disconnect();
    position_.disconnect();
    fullscreen_notice_.reset();
    key_router_.reset();
    if (window_)
        gtk_widget_destroy(window_);
}

platform::ClientSize MainWindow::client_size() const {
    // Before the first allocation the window has its default size.
    const int width = width_ >= 0 ? width_ : default_width_;
    const int height = height_ >= 0 ? height_ : default_height_;
    const int scale = gtk_widget_get_scale_factor(window_);
    return {static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(scale),
            static_cast<std::uint32_t>(height) * static_cast<std::uint32_t>(scale)};
}

platform::ClientSize MainWindow::restored_size() const {
    const int width = restored_width_ >= 0 ? restored_width_ : default_width_;
    const int height = restored_height_ >= 0 ? restored_height_ : default_height_;
    const int scale = gtk_widget_get_scale_factor(window_);
    return {static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(scale),
            static_cast<std::uint32_t>(height) * static_cast<std::uint32_t>(scale)};
}

gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    constexpr auto kScreenSized =
        GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED;
    auto& window = *static_cast<MainWindow*>(self);
    window.screen_sized_ = (event->new_window_state & kScreenSized) != 0;
    return FALSE;
}

double MainWindow::scale_factor() const {
    return gtk_widget_get_scale_factor(window_);
}

void MainWindow::add_view(GtkWidget* view, const std::optional<webview::Rect>& bounds) {
    if (bounds)
        store_bounds(view, *bounds);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), view);
    // Made during a page's fullscreen (a new chrome after a crash, a spare tab): it waits below.
    if (fullscreen_) {
        gtk_widget_set_child_visible(view, FALSE);
        unmapped_.push_back(view);
    }
}

void MainWindow::set_view_bounds(GtkWidget* view, const webview::Rect& bounds) {
    const auto* old = stored_bounds(view);
    if (old && *old == bounds)
        return;
    store_bounds(view, bounds);
    gtk_widget_queue_resize(view);
}

void MainWindow::add_view_above(GtkWidget* widget, GtkWidget* view, const webview::Rect& bounds) {
    add_view(widget, bounds);
    if (gtk_widget_get_parent(view) != overlay_)
        return;
    int index = 0;
    gtk_container_child_get(GTK_CONTAINER(overlay_), view, "index", &index, nullptr);
    gtk_overlay_reorder_overlay(GTK_OVERLAY(overlay_), widget, index + 1);
}

void MainWindow::report_input(bool report) {
    input_reports_ += report ? 1 : -1;
}

void MainWindow::add_floating(GtkWidget* widget, int top) {
    g_object_set_data_full(G_OBJECT(widget), kFloatingKey, new int(top),
                           [](gpointer value) { delete static_cast<int*>(value); });
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), widget);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay_), widget, TRUE);
}

void MainWindow::raise_view(GtkWidget* widget) {
    if (gtk_widget_get_parent(widget) == overlay_)
        gtk_overlay_reorder_overlay(GTK_OVERLAY(overlay_), widget, -1);
}

void MainWindow::set_fullscreen_view(GtkWidget* view, std::function<void()> leave) {
    GtkWidget* old = fullscreen_;
    fullscreen_ = view;
    leave_fullscreen_ = view ? std::move(leave) : nullptr;
    if (old)
        gtk_widget_queue_resize(old);
    if (view)
        gtk_widget_queue_resize(view);
    unmap_below_fullscreen();
    // Every entry is told, also from one page's fullscreen straight into another's.
    if (view && view != old && fullscreen_notice_)
        fullscreen_notice_->show();
    if (!view && fullscreen_notice_)
        fullscreen_notice_->hide();
}

// The views below a fullscreen view are unmapped until it leaves. It covers them all the same,
// but a software-painted view below a composited one gets its repaints drawn on top of it (the
// chrome's tab strip over the fullscreen video), and unmapped they also rest.
void MainWindow::unmap_below_fullscreen() {
    for (GtkWidget* widget : unmapped_)
        gtk_widget_set_child_visible(widget, TRUE);
    unmapped_.clear();
    if (!fullscreen_)
        return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(overlay_));
    for (GList* child = children; child; child = child->next) {
        auto* widget = GTK_WIDGET(child->data);
        if (widget == fullscreen_ || floating_top(widget) || !gtk_widget_get_child_visible(widget))
            continue;
        gtk_widget_set_child_visible(widget, FALSE);
        unmapped_.push_back(widget);
    }
    g_list_free(children);
}

void MainWindow::remove_view(GtkWidget* view) {
    if (view == fullscreen_) {
        set_fullscreen_view(nullptr);
        gtk_window_unfullscreen(GTK_WINDOW(window_));
    }
    std::erase(unmapped_, view);
    if (gtk_widget_get_parent(view) == overlay_)
        gtk_container_remove(GTK_CONTAINER(overlay_), view);
}

void MainWindow::post(platform::Event::Kind kind) {
    if (auto queue = queue_.lock())
        queue->push({kind, {}});
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    // The dispatcher decides; the window stays until this object is destroyed.
    static_cast<MainWindow*>(self)->post(platform::Event::Kind::CloseRequested);
    return TRUE;
}

void MainWindow::on_gdk_event(GdkEvent* event, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    if (event->type == GDK_DELETE && window.window_ &&
        event->any.window == gtk_widget_get_window(window.window_)) {
        window.post(platform::Event::Kind::CloseRequested);
        return;
    }
    // Seen before GTK hands it to a widget: a dead view takes the press without a word.
    if (window.input_reports_ > 0 &&
        (event->type == GDK_KEY_PRESS || event->type == GDK_BUTTON_PRESS) && window.window_ &&
        event->any.window &&
        gdk_window_get_toplevel(event->any.window) == gtk_widget_get_window(window.window_)) {
        window.post(platform::Event::Kind::Input);
    }
    gtk_main_do_event(event);
}

void MainWindow::on_set_focus(GtkWindow*, GtkWidget* widget, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    if (!window.fullscreen_ || !widget || widget == window.fullscreen_ ||
        gtk_widget_is_ancestor(widget, window.fullscreen_)) {
        return;
    }
    // The chrome or another view takes the keys: the page's fullscreen ends.
    auto leave = std::move(window.leave_fullscreen_);
    window.leave_fullscreen_ = nullptr;
    if (leave)
        leave();
}

void MainWindow::on_size_allocate(GtkWidget*, GdkRectangle* allocation, gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    if (allocation->width == window.width_ && allocation->height == window.height_)
        return;
    window.width_ = allocation->width;
    window.height_ = allocation->height;
    // A page's fullscreen covers the window with one view whatever the window's state says.
    if (!window.screen_sized_ && !window.fullscreen_) {
        window.restored_width_ = allocation->width;
        window.restored_height_ = allocation->height;
    }
    window.post(platform::Event::Kind::Resized);
}

void MainWindow::on_scale_factor(GObject*, GParamSpec*, gpointer self) {
    static_cast<MainWindow*>(self)->post(platform::Event::Kind::ScaleFactorChanged);
}

gboolean MainWindow::on_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation,
                                       gpointer self) {
    auto& window = *static_cast<MainWindow*>(self);
    if (const int* top = floating_top(child)) {
        GtkRequisition natural{};
        gtk_widget_get_preferred_size(child, nullptr, &natural);
        allocation->width = std::max(std::min(natural.width, window.width_), 1);
        allocation->height = std::max(natural.height, 1);
        allocation->x = std::max((window.width_ - allocation->width) / 2, 0);
        allocation->y = *top;
        return TRUE;
    }
    const auto* bounds = stored_bounds(child);
    if (!bounds || child == window.fullscreen_) {
        allocation->x = 0;
        allocation->y = 0;
        allocation->width = std::max(window.width_, 1);
        allocation->height = std::max(window.height_, 1);
        return TRUE;
    }
    allocation->x = bounds->x;
    allocation->y = bounds->y;
    // GTK allocates at least one pixel; a zero-wide view is laid out of sight instead.
    allocation->width = std::max(clamp_to_int(bounds->width), 1);
    allocation->height = std::max(clamp_to_int(bounds->height), 1);
    if (bounds->width == 0)
        allocation->x = -1 - std::max(window.width_, 0);
    return TRUE;
}

}  // namespace veska::webkitgtk
