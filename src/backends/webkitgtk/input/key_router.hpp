#pragma once
// Where the window's key presses go. GTK gives every key to the focused widget; a web view
// offers it to its page and, when the page leaves it unused, dispatches it once more from the
// window. The router sits at the window, before that delivery:
// - a key handed back goes only to the view that had it first, even when the focus has moved
//   on meanwhile (Enter in the address bar must not reach the tab the address opened);
// - after a tab's view took a browser shortcut, the keys that follow are held by the rule of
//   webview/keys/key_hold.hpp, then go, in their order, to whatever has the focus then.

#include <gtk/gtk.h>

#include <array>
#include <deque>
#include <memory>

#include "backends/webkitgtk/gobject_ptr.hpp"
#include "webview/keys/key_hold.hpp"

namespace veska::webkitgtk {

class EventQueue;

class KeyRouter : public std::enable_shared_from_this<KeyRouter> {
  public:
    KeyRouter(GtkWidget* window, std::weak_ptr<EventQueue> queue);
    ~KeyRouter();
    KeyRouter(const KeyRouter&) = delete;
    KeyRouter& operator=(const KeyRouter&) = delete;

    // A tab's view took a browser shortcut: keys that follow wait for its effects.
    void hold();
    bool holding() const { return hold_.holding(); }
    // A page call to the chrome started, or its script has run.
    void chrome_script_started() { hold_.chrome_script_started(); }
    void chrome_script_done();
    // The host's event queue has run empty.
    void queue_drained();

  private:
    struct Delivery {
        guint32 time = 0;
        guint16 keycode = 0;
        guint state = 0;
        GdkEventType type = GDK_NOTHING;
        GWeakRef widget;  // the widget that had the focus
    };
    using HeldEvent = std::unique_ptr<GdkEvent, decltype(&gdk_event_free)>;

    static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean on_hold_expired(gpointer self);
    bool route(GdkEventKey& event);
    Delivery* delivered(const GdkEventKey& event);
    void record(const GdkEventKey& event);
    bool queue_idle() const;
    void release();

    GtkWidget* window_;
    std::weak_ptr<EventQueue> queue_;
    std::array<Delivery, 16> deliveries_{};
    std::size_t next_delivery_ = 0;
    std::deque<HeldEvent> held_;
    webview::KeyHold hold_;
    bool releasing_ = false;
    SourceId expiry_;
    SignalConnection press_;
    SignalConnection release_;
};

}  // namespace veska::webkitgtk
