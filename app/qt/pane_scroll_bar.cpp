#include "app/qt/pane_scroll_bar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include "app/qt/screen_paint.h"

namespace vestrel {

void TPaneScrollBar::sliderChange(SliderChange change) {
    if (change == SliderOrientationChange || !painted_) {
        QScrollBar::sliderChange(change);
        return;
    }
    // A pane sets its bar's range and then its value; in between the bar may look different
    // for a moment. It is looked at once the pane is done.
    if (lookDue_) return;
    lookDue_ = true;
    QMetaObject::invokeMethod(this, &TPaneScrollBar::RepaintWhereChanged, Qt::QueuedConnection);
}

void TPaneScrollBar::RepaintWhereChanged() {
    lookDue_ = false;
    if (!painted_) return;
    const BarLook look = Look();
    if (*painted_ == look) return;
    if (painted_->atMinimum == look.atMinimum && painted_->atMaximum == look.atMaximum) {
        // Only the slider moved or changed its length: the groove it left and the place it took
        // are all that look different. A styled bar painted whole costs several times more.
        update(QRegion(painted_->slider) + look.slider);
    } else {
        update();
    }
}

void TPaneScrollBar::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    // A picture taken of the bar leaves the screen as it was.
    const QPainter painter(this);
    if (PaintsToScreen(*this, painter)) painted_ = Look();
}

TPaneScrollBar::BarLook TPaneScrollBar::Look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
}

}  // namespace vestrel
