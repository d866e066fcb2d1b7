// What an X11 window manager is told about the window's frame beyond what Qt tells it, and what
// Qt is not told about the window by other X clients. Qt offers every top-level window for
// resizing in its Motif hints, whatever its size limits; a window manager that goes by those hints
// then lets the user drag the frame of a fixed window. Main thread; no effect on any platform but
// xcb.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace vestrel {

// Takes the resize function out of the Motif hints of `window`'s native window, or puts it back.
// Creates the native window when it does not exist yet.
void OfferResizing(QWidget& window, bool offered);

// Tells, on the main thread, each extents of the frame around `window` that the window manager
// sets (_NET_FRAME_EXTENTS), read from the window itself: Qt's own idea of the frame may lag
// behind or come from the frame window's size while the window manager still builds it. Watches
// from construction to destruction.
class TFrameExtentsWatch : public QAbstractNativeEventFilter {
public:
    TFrameExtentsWatch(QWidget& window, std::function<void(const QMargins&)> changed);
    ~TFrameExtentsWatch() override;
    TFrameExtentsWatch(const TFrameExtentsWatch&) = delete;
    TFrameExtentsWatch& operator=(const TFrameExtentsWatch&) = delete;

    // The extents as the window holds them now, when it holds any.
    std::optional<QMargins> Current() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void(const QMargins&)> changed_;
    std::uint32_t windowId_ = 0;
    std::uint32_t extentsAtom_ = 0;  // none when not on X11
};

// Tells, once and on the main thread, when another X client destroys `window`'s native window
// (xdotool windowclose; a session manager or a remote-desktop tool can do the same), so that the
// program can end as if the window had been closed: Qt itself carries on with a window that is no
// longer there. Watches from construction to destruction; no effect off X11.
class TDestroyedWindowWatch : public QAbstractNativeEventFilter {
public:
    TDestroyedWindowWatch(QWidget& window, std::function<void()> destroyed);
    ~TDestroyedWindowWatch() override;
    TDestroyedWindowWatch(const TDestroyedWindowWatch&) = delete;
    TDestroyedWindowWatch& operator=(const TDestroyedWindowWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QWidget& window_;
    std::function<void()> destroyed_;
    std::uint32_t windowId_ = 0;
    bool gone_ = false;
};

}  // namespace vestrel
