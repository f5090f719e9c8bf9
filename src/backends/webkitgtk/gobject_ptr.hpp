#pragma once
// RAII holders over GLib: one for GObject references (adopt or ref, said at the call site), one
// for signal connections and one for main-loop sources. Each releases exactly once.

#include <glib-object.h>

#include <utility>

namespace veska::webkitgtk {

struct AdoptRef {};
struct AddRef {};
inline constexpr AdoptRef adopt_ref{};
inline constexpr AddRef add_ref{};

// Owns one reference to a GObject.
template <class T>
class GObjectPtr {
  public:
    GObjectPtr() = default;
    GObjectPtr(T* object, AdoptRef) : object_(object) {}
    GObjectPtr(T* object, AddRef) : object_(object) {
        if (object_)
            g_object_ref(object_);
    }
    GObjectPtr(const GObjectPtr& other) : GObjectPtr(other.object_, add_ref) {}
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GObjectPtr() {
        if (object_)
            g_object_unref(object_);
    }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() { GObjectPtr().swap(*this); }
    void swap(GObjectPtr& other) noexcept { std::swap(object_, other.object_); }

  private:
    T* object_ = nullptr;
};

// Takes ownership of a floating reference (a new widget), or adds a reference to a sunk one.
template <class T>
GObjectPtr<T> sink_ref(T* object) {
    return GObjectPtr<T>(static_cast<T*>(g_object_ref_sink(object)), adopt_ref);
}

// Connects a handler to run after the class's own handler of the signal.
struct AfterClass {};
inline constexpr AfterClass after_class{};

// One signal handler; disconnected when the holder dies. Keeps the instance alive meanwhile.
class SignalConnection {
  public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, const char* signal, GCallback callback, gpointer data)
        : instance_(G_OBJECT(instance), add_ref),
          id_(g_signal_connect(instance, signal, callback, data)) {}
    SignalConnection(gpointer instance, const char* signal, GCallback callback, gpointer data,
                     AfterClass)
        : instance_(G_OBJECT(instance), add_ref),
          id_(g_signal_connect_after(instance, signal, callback, data)) {}
    SignalConnection(SignalConnection&& other) noexcept
        : instance_(std::move(other.instance_)), id_(std::exchange(other.id_, 0)) {}
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            instance_ = std::move(other.instance_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    ~SignalConnection() { disconnect(); }

    void disconnect() {
        if (id_ != 0 && instance_)
            g_signal_handler_disconnect(instance_.get(), id_);
        id_ = 0;
        instance_.reset();
    }

  private:
    GObjectPtr<GObject> instance_;
    gulong id_ = 0;
};

// One main-loop source id; removed when the holder dies. A source that removes itself (its
// callback returned G_SOURCE_REMOVE) must call forget() first.
class SourceId {
  public:
    SourceId() = default;
    SourceId(const SourceId&) = delete;
    SourceId& operator=(const SourceId&) = delete;
    ~SourceId() { reset(); }

    void set(guint id) {
        reset();
        id_ = id;
    }
    void forget() { id_ = 0; }
    void reset() {
        if (id_ != 0)
            g_source_remove(id_);
        id_ = 0;
    }
    bool active() const { return id_ != 0; }

  private:
    guint id_ = 0;
};

}  // namespace veska::webkitgtk
