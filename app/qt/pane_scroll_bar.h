// A pane's scroll bar: drawn by a small painter of its own in the look of the desktop's bar, and
// repainted only when it looks different once its pane is done setting it, and then only where:
// the slider's old and new places. A pane's bars are set again after every list change, but once
// a list is long its slider keeps its pixels for many lines. The style's own bar is drawn with
// gradients and translucent lines, which Qt's raster engine fills on a pool of worker threads
// once a bar is a hundred pixels long: every repaint of a bar woke those threads. This painter
// fills opaque rectangles only, which the engine fills on the painting thread. The bar keeps the
// style's geometry (arrows, groove, slider), so clicks and drags land where they are drawn.
// Main thread only.
#pragma once

#include <QScrollBar>
#include <optional>

class QPainter;

namespace vestrel {

class TPaneScrollBar final : public QScrollBar {
public:
    TPaneScrollBar(Qt::Orientation orientation, QWidget* parent);

protected:
    bool event(QEvent* event) override;
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct BarLook {
        QRect slider;
        bool atMinimum;
        bool atMaximum;
        bool operator==(const BarLook&) const = default;
    };

    BarLook Look() const;
    void RepaintWhereChanged();
    // One arrow, pointing away from the groove, centred in `button`.
    void PaintArrow(QPainter& painter, const QRect& button, bool towardsEnd,
                    const QColor& color) const;

    std::optional<BarLook> painted_;
    bool lookDue_ = false;
};

}  // namespace vestrel
