// A scroll bar that repaints only when it looks different once its pane is done setting it, and
// then only where: the slider's old and new places. A pane's bars are set again after every list
// change, but once a list is long its slider keeps its pixels for many lines, and repainting a
// styled bar costs more than the change itself.
#pragma once

#include <QScrollBar>
#include <optional>

namespace vestrel {

class TPaneScrollBar final : public QScrollBar {
public:
    TPaneScrollBar(Qt::Orientation orientation, QWidget* parent)
        : QScrollBar(orientation, parent) {}

protected:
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

    std::optional<BarLook> painted_;
    bool lookDue_ = false;
};

}  // namespace vestrel
