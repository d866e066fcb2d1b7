// The main window: five read-only panes over the tracker's lists, their captions, and the syslog
// receiver whose messages drive the tracker. Main thread only. Construction raises the receiver's
// start-up failures; the partly built window is then destroyed again with everything it owns.
#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>

#include "app/sender_format_hint.h"
#include "monitor/roaming_tracker.h"

class QLabel;

namespace vestrel {

class TTextPane;
class TFrameExtentsWatch;
class TDestroyedWindowWatch;
class TSyslogServer;
class TSysLogMessage;
class TSocketHandle;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

private:
    // Declared before the receiver: members go in reverse order, so the receiver stops (running
    // any delivery still queued) while the lists it reaches still exist.
    RoamingTracker tracker_;
    SenderFormatHint senderHint_;  // beside the tracker, for the same deliveries
    QTimer noticeTimer_;           // for a sender's notice, when its gathering ends

public:
    // The window's parts, in the order the window declares them. Widgets are owned by the window
    // as their Qt parent; the receiver by the window directly.
    TTextPane* Memo1 = nullptr;
    std::unique_ptr<TSyslogServer> SyslogServer1;
    TTextPane* Memo2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    TTextPane* Memo3 = nullptr;
    TTextPane* Memo4 = nullptr;
    QLabel* Label4 = nullptr;
    TTextPane* Memo5 = nullptr;
    QLabel* Label5 = nullptr;
    void SyslogServer1Syslog(TSyslogServer& Sender, TSysLogMessage& ASysLogMessage,
                             TSocketHandle& ABinding);

    RoamingTracker& Tracker() { return tracker_; }
    // Any thread: whether the program was asked to end, for the listener to carry out when the
    // window is stuck on a display that does not answer (BuildReceiver).
    static bool EndRequestedWhileStuck();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TTextPane* MakePane(int index);
    QLabel* MakeLabel(int index);
    int Scaled(int length) const;
    QSize ClientSize() const;
    // Fixed in the normal state; maximised, the window manager sizes the window.
    void FixSize(bool fixed);
    // Puts the frame's outer rectangle, `frame` around the client area, in the middle of the
    // desktop.
    void Centre(const QMargins& frame);
    QMargins ToolkitFrame() const;
    // Has TellNotices run after `wait`.
    void ScheduleNotices(std::optional<std::chrono::milliseconds> wait);
    void TellNotices();

    int textHeight_ = 13;
    bool placed_ = false;
    // Whether the window was centred with its frame counted; the window manager adds the frame
    // after the window is shown.
    bool centredWithFrame_ = false;
    std::unique_ptr<TFrameExtentsWatch> frameWatch_;
    // Another X client that destroys the window ends the program as closing it does.
    std::unique_ptr<TDestroyedWindowWatch> destroyedWatch_;
};

}  // namespace vestrel
