#include "app/qt/pane_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

namespace vestrel {

void TPaneScrollBar::sliderChange(SliderChange change) {
    if (change != SliderOrientationChange && painted_ && *painted_ == Look()) return;
    QScrollBar::sliderChange(change);
}

void TPaneScrollBar::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    painted_ = Look();
}

TPaneScrollBar::BarLook TPaneScrollBar::Look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
}

}  // namespace vestrel
