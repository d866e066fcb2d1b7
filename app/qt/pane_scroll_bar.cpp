#include "app/qt/pane_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

namespace vestrel {

void PaneScrollBar::sliderChange(SliderChange change) {
    if (change != SliderOrientationChange && painted_ && *painted_ == Look()) return;
    QScrollBar::sliderChange(change);
}

void PaneScrollBar::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    painted_ = Look();
}

PaneScrollBar::BarLook PaneScrollBar::Look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
}

}  // namespace vestrel
