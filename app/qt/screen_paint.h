// Whether a paint goes to the screen (the window's backing store) or into a picture of the widget
// (QWidget::grab, render): a widget that keeps a record of what the screen shows updates it only
// for the first kind. Main thread, within a paint event.
#pragma once

#include <QBackingStore>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

namespace vestrel {

inline bool PaintsToScreen(const QWidget& widget, const QPainter& painter) {
    QBackingStore* store = widget.backingStore();
    return store != nullptr && painter.paintEngine() != nullptr &&
           painter.paintEngine()->paintDevice() == store->paintDevice();
}

}  // namespace vestrel
