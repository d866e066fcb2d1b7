#include "app/qt/pane_scroll_bar.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

#include "app/qt/screen_paint.h"

namespace vestrel {

namespace {

// The desktop bar's shades, as darker or lighter steps of the window's colour (so a dark
// palette gets a dark bar): the groove, the slider and the arrow buttons, the bar's outer edge,
// the lines between its parts, a pressed part and the arrows.
struct TBarColors {
    QColor groove, part, edge, line, pressed, arrow;
};

TBarColors ColorsFor(const QPalette& palette, bool enabled) {
    const QColor window = palette.color(QPalette::Window);
    return {window.darker(104), window.lighter(104), window.darker(127),
            window.darker(123), window.darker(110),  window.darker(enabled ? 257 : 150)};
}

QColor Opaque(QColor color) {
    color.setAlpha(255);
    return color;
}

}  // namespace

TPaneScrollBar::TPaneScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
    // Every pixel is painted, opaque: what lies under the bar is never painted for it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool TPaneScrollBar::event(QEvent* event) {
    const bool done = QScrollBar::event(event);
    // The style asks for hover events, which repaint a bar whose look does not change with the
    // mouse over it.
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) {
        setAttribute(Qt::WA_Hover, false);
    }
    return done;
}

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
    if (painted_->atMinimum == look.atMinimum && painted_->atMaximum == look.atMaximum &&
        !painted_->slider.isEmpty() && !look.slider.isEmpty()) {
        // Only the slider moved or changed its length: the groove it left and the place it took
        // are all that look different.
        update(QRegion(painted_->slider) + look.slider);
    } else {
        update();
    }
}

void TPaneScrollBar::paintEvent(QPaintEvent* event) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const auto part = [&](QStyle::SubControl control) {
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, control, this);
    };
    const bool vertical = orientation() == Qt::Vertical;
    const bool movable = maximum() > minimum() && isEnabled();
    const TBarColors colors = ColorsFor(palette(), movable);
    const auto pressed = [&](QStyle::SubControl control) {
        return option.state.testFlag(QStyle::State_Sunken) &&
               option.activeSubControls.testFlag(control);
    };

    QPainter painter(this);
    const QRect all = rect();
    const QRect groove = part(QStyle::SC_ScrollBarGroove);
    const QRect slider = movable ? part(QStyle::SC_ScrollBarSlider) : QRect();
    painter.fillRect(event->rect(), Opaque(movable ? colors.groove : colors.part));

    // The arrow buttons, each with a line on its groove side.
    for (const QStyle::SubControl control :
         {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
        const QRect button = part(control);
        if (button.isEmpty()) continue;
        painter.fillRect(button, Opaque(pressed(control) ? colors.pressed : colors.part));
        const bool towardsEnd = vertical ? button.center().y() > groove.center().y()
                                         : button.center().x() > groove.center().x();
        QRect line = button;
        if (vertical) {
            line = towardsEnd ? QRect(button.left(), button.top(), button.width(), 1)
                              : QRect(button.left(), button.bottom(), button.width(), 1);
        } else {
            line = towardsEnd ? QRect(button.left(), button.top(), 1, button.height())
                              : QRect(button.right(), button.top(), 1, button.height());
        }
        painter.fillRect(line, Opaque(colors.line));
        PaintArrow(painter, button, towardsEnd, Opaque(colors.arrow));
    }

    // The slider, with a line at each of its ends.
    if (!slider.isEmpty()) {
        painter.fillRect(
            slider, Opaque(pressed(QStyle::SC_ScrollBarSlider) ? colors.pressed : colors.part));
        if (vertical) {
            painter.fillRect(QRect(slider.left(), slider.top(), slider.width(), 1),
                             Opaque(colors.line));
            painter.fillRect(QRect(slider.left(), slider.bottom(), slider.width(), 1),
                             Opaque(colors.line));
        } else {
            painter.fillRect(QRect(slider.left(), slider.top(), 1, slider.height()),
                             Opaque(colors.line));
            painter.fillRect(QRect(slider.right(), slider.top(), 1, slider.height()),
                             Opaque(colors.line));
        }
    }

    // The outer edge, on the side that faces the pane's text.
    painter.fillRect(vertical ? QRect(all.left(), all.top(), 1, all.height())
                              : QRect(all.left(), all.top(), all.width(), 1),
                     Opaque(colors.edge));

    // A picture taken of the bar leaves the screen as it was.
    if (PaintsToScreen(*this, painter)) painted_ = Look();
}

void TPaneScrollBar::PaintArrow(QPainter& painter, const QRect& button, bool towardsEnd,
                                const QColor& color) const {
    // A filled triangle in rows of pixels: as many rows as half its base, each one pixel
    // shorter at both ends than the one before.
    const bool vertical = orientation() == Qt::Vertical;
    const int across = vertical ? button.width() : button.height();
    const int base = std::max(3, (across / 3) | 1);
    const int depth = base / 2 + 1;
    const QPoint centre = button.center();
    for (int row = 0; row < depth; ++row) {
        // Row 0 is the tip.
        const int half = row;
        const int along = towardsEnd ? depth / 2 - row : row - depth / 2;
        if (vertical) {
            painter.fillRect(QRect(centre.x() - half, centre.y() + along, 2 * half + 1, 1), color);
        } else {
            painter.fillRect(QRect(centre.x() + along, centre.y() - half, 1, 2 * half + 1), color);
        }
    }
}

TPaneScrollBar::BarLook TPaneScrollBar::Look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
}

}  // namespace vestrel
