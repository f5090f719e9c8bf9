#include "platform/gtk/key_router.hpp"

#include "platform/gtk/event_loop.hpp"

namespace veska::gtk {
namespace {

// Keys are held at most this long, so that a chrome that never answers cannot take them.
constexpr guint kMaxHoldMs = 1000;

}  // namespace

KeyRouter::KeyRouter(GtkWidget* window, std::weak_ptr<EventQueue> queue)
    : window_(window), queue_(std::move(queue)) {
    for (auto& delivery : deliveries_)
        g_weak_ref_init(&delivery.widget, nullptr);
    // Connected handlers run before the window's own, which hands the key to the focus.
    press_ = SignalConnection(window, "key-press-event", G_CALLBACK(on_key), this);
    release_ = SignalConnection(window, "key-release-event", G_CALLBACK(on_key), this);
}

KeyRouter::~KeyRouter() {
    press_.disconnect();
    release_.disconnect();
    for (auto& delivery : deliveries_)
        g_weak_ref_clear(&delivery.widget);
}

gboolean KeyRouter::on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
    return static_cast<KeyRouter*>(self)->route(*event);
}

bool KeyRouter::route(GdkEventKey& event) {
    if (auto* first = delivered(event)) {
        // Handed back by a web view. Where the focus is still there, GTK delivers it as
        // before; otherwise it goes back to that view alone, or nowhere when it is gone.
        auto* widget = static_cast<GtkWidget*>(g_weak_ref_get(&first->widget));
        const bool same = widget && widget == gtk_window_get_focus(GTK_WINDOW(window_));
        if (widget && !same)
            gtk_widget_event(widget, reinterpret_cast<GdkEvent*>(&event));
        if (widget)
            g_object_unref(widget);
        return !same;
    }
    if (holding_ && !releasing_) {
        held_.emplace_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(&event)), &gdk_event_free);
        return true;
    }
    record(event);
    return false;
}

KeyRouter::Delivery* KeyRouter::delivered(const GdkEventKey& event) {
    for (auto& delivery : deliveries_) {
        if (delivery.type == event.type && delivery.time == event.time &&
            delivery.keycode == event.hardware_keycode && delivery.state == event.state) {
            return &delivery;
        }
    }
    return nullptr;
}

void KeyRouter::record(const GdkEventKey& event) {
    auto& delivery = deliveries_[next_delivery_];
    next_delivery_ = (next_delivery_ + 1) % deliveries_.size();
    delivery.time = event.time;
    delivery.keycode = event.hardware_keycode;
    delivery.state = event.state;
    delivery.type = event.type;
    g_weak_ref_set(&delivery.widget, gtk_window_get_focus(GTK_WINDOW(window_)));
}

void KeyRouter::hold() {
    holding_ = true;
    expiry_.set(g_timeout_add(kMaxHoldMs, &KeyRouter::on_hold_expired, this));
}

gboolean KeyRouter::on_hold_expired(gpointer self) {
    auto& router = *static_cast<KeyRouter*>(self);
    router.expiry_.forget();
    // A page call whose answer never came must not hold the keys of every later shortcut.
    router.chrome_scripts_ = 0;
    router.release();
    return G_SOURCE_REMOVE;
}

void KeyRouter::chrome_script_done() {
    if (chrome_scripts_ > 0)
        --chrome_scripts_;
    if (holding_ && settled())
        release();
}

void KeyRouter::queue_drained() {
    if (holding_ && settled())
        release();
}

bool KeyRouter::settled() const {
    const auto queue = queue_.lock();
    return chrome_scripts_ == 0 && (!queue || queue->idle());
}

void KeyRouter::release() {
    holding_ = false;
    expiry_.reset();
    if (releasing_)
        return;
    // A held key may be a shortcut again, which holds the rest once more.
    releasing_ = true;
    auto self = shared_from_this();
    while (!held_.empty() && !holding_) {
        HeldEvent event = std::move(held_.front());
        held_.pop_front();
        gtk_main_do_event(event.get());
    }
    releasing_ = false;
}

}  // namespace veska::gtk
