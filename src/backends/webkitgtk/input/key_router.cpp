/*
 * Stands before the window's own key handling and decides whether GTK delivers a key, one
 * particular widget gets it, or it waits. route() first looks the event up among the last sixteen
 * deliveries, where a match means its second pass; otherwise it queues the event during a hold, or
 * records it and lets it through. A finished chrome script, a drained queue or a timeout can end
 * the hold, and release() then feeds the queued events back to GTK. The router must be owned by a
 * shared_ptr, because release() calls shared_from_this().
 */
#include "backends/webkitgtk/input/key_router.hpp"

#include "backends/webkitgtk/app/event_loop.hpp"

namespace veska::webkitgtk {

KeyRouter::KeyRouter(GtkWidget* window, std::weak_ptr<EventQueue> queue)
    : window_(window), queue_(std::move(queue)) {
    for (auto& delivery : deliveries_)
        g_weak_ref_init(&delivery.widget, nullptr);
    // Connected handlers run before the window's own, which hands the key to the focus.
    press_ = SignalConnection(window, "key-press-event", G_CALLBACK(on_key), this);
    release_ = SignalConnection(window, "key-release-event", G_CALLBACK(on_key), this);
}

KeyRouter::~KeyRouter() {
    // The handlers hold a raw pointer to this router and use the weak references, so they go
    // first.
    press_.disconnect();
    release_.disconnect();
    for (auto& delivery : deliveries_)
        g_weak_ref_clear(&delivery.widget);
}

gboolean KeyRouter::on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
    return static_cast<KeyRouter*>(self)->route(*event);
}

bool KeyRouter::route(GdkEventKey& event) {
    // Looked up before the hold is tested, so a key handed back during a hold is not queued as a
    // new one.
    if (auto* first = delivered(event)) {
        // Handed back by a web view. Where the focus is still there, GTK delivers it as
        // before; otherwise it goes back to that view alone, or nowhere when it is gone.
        auto* widget = static_cast<GtkWidget*>(g_weak_ref_get(&first->widget));
        // g_weak_ref_get() gave a strong reference, which keeps the widget alive through the
        // dispatch, or null when it is gone.
        const bool same = widget && widget == gtk_window_get_focus(GTK_WINDOW(window_));
        if (widget && !same)
            gtk_widget_event(widget, reinterpret_cast<GdkEvent*>(&event));
        if (widget)
            g_object_unref(widget);
        return !same;
    }
    if (hold_.holding() && !releasing_) {
        // GTK owns the event only for this emission, so a copy is queued.
        held_.emplace_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(&event)), &gdk_event_free);
        return true;
    }
    record(event);
    return false;
}

KeyRouter::Delivery* KeyRouter::delivered(const GdkEventKey& event) {
    for (auto& delivery : deliveries_) {
        // Matched by value; the type keeps a key's press and release apart.
        if (delivery.type == event.type && delivery.time == event.time &&
            delivery.keycode == event.hardware_keycode && delivery.state == event.state) {
            return &delivery;
        }
    }
    return nullptr;
}

void KeyRouter::record(const GdkEventKey& event) {
    auto& delivery = deliveries_[next_delivery_];
    // Slot 15 is followed by slot 0, so the oldest delivery is overwritten.
    next_delivery_ = (next_delivery_ + 1) % deliveries_.size();
    delivery.time = event.time;
    delivery.keycode = event.hardware_keycode;
    delivery.state = event.state;
    delivery.type = event.type;
    g_weak_ref_set(&delivery.widget, gtk_window_get_focus(GTK_WINDOW(window_)));
}

void KeyRouter::hold() {
    hold_.hold();
    // A further hold replaces the timer, so the limit counts from the latest one.
    expiry_.set(g_timeout_add(webview::KeyHold::kMaxHoldMs, &KeyRouter::on_hold_expired, this));
}

gboolean KeyRouter::on_hold_expired(gpointer self) {
    auto& router = *static_cast<KeyRouter*>(self);
    // Forgotten first, or release() would remove a source that its own return value ends.
    router.expiry_.forget();
    if (router.hold_.expired())
        router.release();
    return G_SOURCE_REMOVE;
}

void KeyRouter::chrome_script_done() {
    if (hold_.chrome_script_done(queue_idle()))
        release();
}

void KeyRouter::queue_drained() {
    if (hold_.queue_drained(queue_idle()))
        release();
}

bool KeyRouter::queue_idle() const {
    const auto queue = queue_.lock();
    // A queue that no longer exists counts as idle, so it cannot prolong a hold.
    return !queue || queue->idle();
}

void KeyRouter::release() {
    expiry_.reset();
    // A replayed key may end a hold and come back here; the outer loop goes on, which keeps the
    // order.
    if (releasing_)
        return;
    // A held key may be a shortcut again, which holds the rest once more.
    releasing_ = true;
    // Keeps the router alive if a dispatched key drops its last owner.
    auto self = shared_from_this();
    while (!held_.empty() && !hold_.holding()) {
        HeldEvent event = std::move(held_.front());
        held_.pop_front();
        gtk_main_do_event(event.get());
    }
    releasing_ = false;
}

}  // namespace veska::webkitgtk
