/*
 * Reads and writes window properties over Qt's own X11 connection, and watches native events for
 * changes to a window's frame extents and for its destruction. Each watch takes the window's X id
 * at construction, installs itself as an application-wide event filter and picks out the events
 * that carry that id. The filters return false throughout, so Qt still handles what they have
 * seen. On a platform other than X11 there is no connection, and the functions and watches do
 * nothing.
 */
#include "app/qt/x11_frame.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace vestrel {

namespace {

// _MOTIF_WM_HINTS: five 32-bit fields, of which the first says which others count.
constexpr std::uint32_t kHintsFunctions = 1u << 0;  // in the flags field
constexpr std::uint32_t kFunctionAll = 1u << 0;     // the functions field lists what is not offered
constexpr std::uint32_t kFunctionResize = 1u << 1;
constexpr std::uint32_t kFunctionsKnown = 0x3Fu;  // all, resize, move, minimise, maximise, close

// xcb allocates replies with malloc and leaves them to the caller, so they must go to free and not
// to delete.
struct TFree {
    void operator()(void* reply) const { std::free(reply); }
};

// Null without an application object or on another platform. The connection belongs to Qt and must
// not be closed here.
xcb_connection_t* X11Connection() {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Waits for the server's answer. The 0 asks it to create a missing atom, so XCB_ATOM_NONE comes
// back only when the request itself fails.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, TFree> atom(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

// Reads the hints, changes the resize bit and writes all five fields back, so that the other hints
// of the window survive. Calling winId creates the native window if there is none yet.
void OfferResizing(QWidget& window, bool offered) {
    xcb_connection_t* const connection = X11Connection();
    if (connection == nullptr) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t atom = Atom(connection, "_MOTIF_WM_HINTS");
    if (atom == XCB_ATOM_NONE) return;
    std::array<std::uint32_t, 5> hints{};
    const std::unique_ptr<xcb_get_property_reply_t, TFree> current(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, atom, atom, 0, hints.size()), nullptr));
    // A window without the property reports format 0 and leaves all hints zero. A shorter property
    // fills only the leading fields, and a longer one is cut at the array's size.
    if (current && current->format == 32) {
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(current.get()));
        std::memcpy(hints.data(), xcb_get_property_value(current.get()),
                    std::min(length, sizeof hints));
    }

    // The functions as a plain list of what is offered, everything offered when none was given.
    std::uint32_t functions = kFunctionsKnown & ~kFunctionAll;
    // With the "all" bit set, the other bits are exceptions. A field of 0x03 means all but
    // resizing: 0x3E without 0x03 is 0x3C. Without that bit the field is already the list of what
    // is offered.
    if (hints[0] & kHintsFunctions) {
        functions = hints[1] & kFunctionAll ? functions & ~hints[1] : hints[1] & ~kFunctionAll;
    }
    functions = offered ? functions | kFunctionResize : functions & ~kFunctionResize;
    // Without this flag a window manager ignores the functions field.
    hints[0] |= kHintsFunctions;
    hints[1] = functions;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom, atom, 32, hints.size(),
                        hints.data());
    // xcb buffers requests, so the change could otherwise wait until something else flushes the
    // connection.
    xcb_flush(connection);
}

// The filter is installed only once there is an id and an atom to compare with. The callback
// reports later changes only; extents already set are read through Current.
TFrameExtentsWatch::TFrameExtentsWatch(QWidget& window,
                                       std::function<void(const QMargins&)> changed)
    : changed_(std::move(changed)) {
    xcb_connection_t* const connection = X11Connection();
    if (connection == nullptr) return;
    windowId_ = static_cast<std::uint32_t>(window.winId());
    extentsAtom_ = Atom(connection, "_NET_FRAME_EXTENTS");
    if (extentsAtom_ != XCB_ATOM_NONE) qGuiApp->installNativeEventFilter(this);
}

// The application object may already be gone. Removing a filter that was never installed is
// harmless.
TFrameExtentsWatch::~TFrameExtentsWatch() {
    if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

// Asks the server anew on each call. Empty unless the property holds at least four 32-bit values,
// which make the 16 bytes checked below.
std::optional<QMargins> TFrameExtentsWatch::Current() const {
    xcb_connection_t* const connection = X11Connection();
    if (connection == nullptr || extentsAtom_ == XCB_ATOM_NONE) return std::nullopt;
    const std::unique_ptr<xcb_get_property_reply_t, TFree> reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, windowId_, extentsAtom_, XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) {
        return std::nullopt;
    }
    // left, right, top, bottom
    std::array<std::uint32_t, 4> e{};
    std::memcpy(e.data(), xcb_get_property_value(reply.get()), sizeof e);
    // QMargins takes left, top, right, bottom, so the middle two change places: 4, 5, 30, 6
    // becomes QMargins(4, 30, 5, 6).
    return QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3]));
}

bool TFrameExtentsWatch::nativeEventFilter(const QByteArray& eventType, void* message,
                                           qintptr* /*result*/) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off before the type is
    // compared.
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
    if (change->window != windowId_ || change->atom != extentsAtom_ ||
        change->state != XCB_PROPERTY_NEW_VALUE) {
        return false;
    }
    // The event says that the property changed but not to what, so the value is fetched. If it
    // cannot be read, the callback is not called.
    if (const auto extents = Current()) changed_(*extents);
    return false;
}

// The window is kept by reference and asked for its id in the filter, so it must outlive this
// watch.
TDestroyedWindowWatch::TDestroyedWindowWatch(QWidget& window, std::function<void()> destroyed)
    : window_(window), destroyed_(std::move(destroyed)) {
    if (X11Connection() == nullptr) return;
    windowId_ = static_cast<std::uint32_t>(window.winId());
    qGuiApp->installNativeEventFilter(this);
}

TDestroyedWindowWatch::~TDestroyedWindowWatch() {
    if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

bool TDestroyedWindowWatch::nativeEventFilter(const QByteArray& eventType, void* message,
                                              qintptr* /*result*/) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY || gone_) return false;
    const auto* destroy = static_cast<const xcb_destroy_notify_event_t*>(message);
    // A window that Qt made anew in its place is not the one watched.
    if (destroy->window != windowId_ || window_.internalWinId() != windowId_) return false;
    // Set before the callback, so that events handled while it runs cannot call it a second time.
    gone_ = true;
    destroyed_();
    return false;
}

}  // namespace vestrel
