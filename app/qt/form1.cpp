#include "app/qt/form1.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <utility>

#include "app/form_layout.h"
#include "app/form_lifecycle.h"
#include "app/form_rules.h"
#include "app/qt/application.h"
#include "app/qt/qt_text.h"
#include "app/qt/text_pane.h"
#include "app/qt/x11_frame.h"
#include "monitor/cp1251.h"
#include "syslog/syslog_server.h"

namespace vestrel {

namespace {

QFont WindowFont(int pixelHeight) {
    QFont font;
    // Where "MS Sans Serif" is missing, the nearest in width come first, so that the captions
    // keep within the places the layout gives them; the platform's sans-serif comes last.
    font.setFamilies({QString::fromLatin1(layout::kFontFamily.data(), layout::kFontFamily.size()),
                      QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arimo"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Normal);
    return font;
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(DecodeCp1251(layout::kCaption));

    // Everything scales with the screen's resolution: 13-pixel text at 96 dpi.
    const double dpiScale = logicalDpiY() > 0 ? logicalDpiY() / 96.0 : 1.0;
    textHeight_ = std::max(layout::kTextHeight, int(layout::kTextHeight * dpiScale + 0.5));
    setFont(WindowFont(Scaled(layout::kFontPixelHeight)));

    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);

    noticeTimer_.setSingleShot(true);
    connect(&noticeTimer_, &QTimer::timeout, this, &TForm1::TellNotices);

    // Parts in declaration order; the receiver comes last, once everything it reaches exists.
    Memo1 = MakePane(0);
    Memo2 = MakePane(1);
    Label1 = MakeLabel(0);
    Label2 = MakeLabel(1);
    Label3 = MakeLabel(2);
    Memo3 = MakePane(2);
    Memo4 = MakePane(3);
    Label4 = MakeLabel(3);
    Memo5 = MakePane(4);
    Label5 = MakeLabel(4);
    setTabOrder(Memo1, Memo2);
    setTabOrder(Memo2, Memo3);
    setTabOrder(Memo3, Memo4);
    setTabOrder(Memo4, Memo5);
    // Screen readers name each pane after the caption over it.
    const std::pair<QLabel*, TTextPane*> captions[] = {
        {Label1, Memo1}, {Label2, Memo2}, {Label3, Memo3}, {Label4, Memo4}, {Label5, Memo5}};
    for (const auto& [label, pane] : captions) label->setBuddy(pane);

    FixSize(true);

    BuildReceiver(*this);  // last: binds port 514 and starts the listener
}

TForm1::~TForm1() {
    // A delivery still queued must find the lists alive, so the receiver stops first.
    if (SyslogServer1) SyslogServer1->SetActive(false);
    senderHint_.TellAll();  // what the last deliveries showed
}

bool TForm1::EndRequestedWhileStuck() {
    const auto* app = dynamic_cast<const TApplication*>(QCoreApplication::instance());
    return app != nullptr && app->EndRequested();
}

void TForm1::SyslogServer1Syslog(TSyslogServer& /*Sender*/, TSysLogMessage& ASysLogMessage,
                                 TSocketHandle& /*ABinding*/) {
    HandleSyslog(tracker_, ASysLogMessage);
    // A notice for a sender in the wrong format.
    ScheduleNotices(senderHint_.ObserveAndTell(ASysLogMessage, SenderFormatHint::Clock::now()));
}

void TForm1::ScheduleNotices(std::optional<std::chrono::milliseconds> wait) {
    // An armed timer is for the earliest line, and after it the next is armed.
    if (wait && !noticeTimer_.isActive()) noticeTimer_.start(*wait);
}

void TForm1::TellNotices() { ScheduleNotices(senderHint_.TellDue(SenderFormatHint::Clock::now())); }

TTextPane* TForm1::MakePane(int index) {
    const layout::Pane& place = layout::kPanes[index];
    auto* pane = new TTextPane(this);  // owned by the window as its Qt parent
    pane->setObjectName(QString::fromLatin1(place.name));
    pane->setGeometry(Scaled(place.rect.left), Scaled(place.rect.top), Scaled(place.rect.width),
                      Scaled(place.rect.height));
    pane->SetList(&ListOf(tracker_, place.list));
    // Spread over the frame, so that during a burst each pass of the loop paints one pane at most.
    pane->SetFramePhase(index * TTextPane::kFrameMs / static_cast<int>(std::size(layout::kPanes)));
    return pane;
}

QLabel* TForm1::MakeLabel(int index) {
    const layout::Label& place = layout::kLabels[index];
    auto* label =
        new QLabel(DecodeCp1251(place.text), this);  // owned by the window as its Qt parent
    label->setObjectName(QString::fromLatin1(place.name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int width = label->fontMetrics().horizontalAdvance(label->text());
    label->setGeometry(Scaled(place.left), Scaled(place.top), width, Scaled(place.height));
    return label;
}

int TForm1::Scaled(int length) const { return layout::Scale(length, textHeight_); }

bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        const QWidget* focused = QApplication::focusWidget();
        TTextPane* const panes[] = {Memo1, Memo2, Memo3, Memo4, Memo5};  // in layout order
        std::optional<int> focusedPane, lastPane;  // the window keeps its focusWidget() inactive
        for (int i = 0; i < 5; ++i) {
            if (panes[i] != nullptr && panes[i] == focused) focusedPane = i;
            if (panes[i] != nullptr && panes[i] == focusWidget()) lastPane = i;
        }
        if (const auto next = PaneToFocusOnActivation(focusedPane, lastPane);
            next && panes[*next]) {
            panes[*next]->setFocus(Qt::ActiveWindowFocusReason);
        }
    }
    return QWidget::event(event);
}

QSize TForm1::ClientSize() const {
    return {Scaled(layout::kClientWidth), Scaled(layout::kClientHeight)};
}

void TForm1::FixSize(bool fixed) {
    // The frame is single and fixed: in the normal state the window manager is offered no
    // resizing at all (minimum and maximum size alike, no resize function), so that dragging
    // the frame cannot enlarge the window. Maximised, the parts keep their place and size.
    if (fixed) {
        setFixedSize(ClientSize());
    } else {
        setMinimumSize(ClientSize());
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (testAttribute(Qt::WA_WState_Created)) OfferResizing(*this, !fixed);
}

void TForm1::Centre(const QMargins& frame) {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect desktop = screen->virtualGeometry();  // the rectangle over all monitors
    const QSize outer = size().grownBy(frame);
    const Point origin =
        CentredOrigin({desktop.left(), desktop.top(), desktop.width(), desktop.height()},
                      outer.width(), outer.height());
    // Placed by its client area, which does not depend on what the toolkit makes of the frame.
    setGeometry(QRect(QPoint(origin.left + frame.left(), origin.top + frame.top()), size()));
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (placed_) return;  // restoring keeps the window where it is
    placed_ = true;
    // Before the window is mapped, so that the window manager finds the hints in place.
    OfferResizing(*this, windowState() & Qt::WindowMaximized);
    // The window manager adds its frame once the window is mapped and tells its extents then:
    // the window is centred again, once, with them.
    frameWatch_ = std::make_unique<TFrameExtentsWatch>(*this, [this](const QMargins& frame) {
        if (centredWithFrame_) return;
        centredWithFrame_ = true;
        if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) Centre(frame);
    });
    destroyedWatch_ = std::make_unique<TDestroyedWindowWatch>(*this, [this] { close(); });
    const std::optional<QMargins> frame = frameWatch_->Current();
    centredWithFrame_ = frame.has_value();
    Centre(frame.value_or(ToolkitFrame()));
}

QMargins TForm1::ToolkitFrame() const {
    // Off X11 the toolkit's word is all there is; one that makes the frame smaller than the
    // window is no frame.
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    const bool sane =
        frame.left() >= 0 && frame.top() >= 0 && frame.right() >= 0 && frame.bottom() >= 0;
    return sane ? frame : QMargins();
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        FixSize(!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)));
    }
}

}  // namespace vestrel
