// What an X11 window manager is told about the window's frame beyond what Qt tells it. Qt offers
// every top-level window for resizing in its Motif hints, whatever its size limits; a window
// manager that goes by those hints then lets the user drag the frame of a fixed window. Main
// thread; no effect on any platform but xcb.
#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>

class QWidget;

namespace vestrel {

// Takes the resize function out of the Motif hints of `window`'s native window, or puts it back.
// Creates the native window when it does not exist yet.
void OfferResizing(QWidget& window, bool offered);

// Calls `changed` on the main thread each time the window manager has set the extents of the
// frame around `window` (_NET_FRAME_EXTENTS), once Qt has taken note of them, so that the
// window's frame geometry includes them then. Watches from construction to destruction.
class TFrameExtentsWatch : public QAbstractNativeEventFilter {
public:
    TFrameExtentsWatch(QWidget& window, std::function<void()> changed);
    ~TFrameExtentsWatch() override;
    TFrameExtentsWatch(const TFrameExtentsWatch&) = delete;
    TFrameExtentsWatch& operator=(const TFrameExtentsWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QWidget& window_;
    std::function<void()> changed_;
    std::uint32_t windowId_ = 0;
    std::uint32_t extentsAtom_ = 0;  // none when not on X11
};

}  // namespace vestrel
