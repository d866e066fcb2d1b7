// The real main window on the offscreen platform, with its receiver bound to port 514 inside a
// private network namespace: parts, layout, captions, focus, placement, and datagrams reaching
// the panes through the hand-off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/form_layout.h"
#include "app/qt/application.h"
#include "app/qt/form1.h"
#include "app/qt/qt_text.h"
#include "app/qt/text_pane.h"
#include "syslog/syslog_server.h"
#include "tests/support/program_runner.h"
#include "tests/support/read_file.h"
#include "tests/support/test_main.h"
#include "tests/support/unavailable.h"

namespace vestrel {
namespace {

using testing::SendDatagram;

using ::vestrel::testing::ReadFile;

// One window per test: SetUp builds it and TearDown destroys it, so each test starts with a fresh
// tracker and fresh panes. The application object, the current directory and the log file in it
// are shared by the whole run, because main sets them up once.
class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stands before the window is built because the constructor already starts the receiver:
        // the first test finds it active on port 514 without ever showing the window.
        VESTREL_NEED_PRIVATE_NETWORK();
        form_ = std::make_unique<TForm1>();
    }
    void TearDown() override {
        // gtest runs TearDown even when SetUp stopped early, so form_ may still be null here. The
        // receiver is switched off while the window still exists, and the next test's window needs
        // port 514 again.
        if (form_) form_->SyslogServer1->SetActive(false);
        form_.reset();
    }

    // Sends datagrams to the window's receiver and runs the loop until `done` holds.
    template <class Done>
    bool DeliverUntil(Done done) {
        // qWaitFor processes events while it polls, so work queued for this thread can run. It
        // returns false if `done` still fails after 10 seconds, which callers turn into a test
        // failure.
        return QTest::qWaitFor(done, 10000);
    }

    // The order matters: tests use the index to match layout::kPanes and to predict the next pane
    // in the Tab order.
    std::vector<TTextPane*> Panes() const {
        return {form_->Memo1, form_->Memo2, form_->Memo3, form_->Memo4, form_->Memo5};
    }
    // Turns a design length into pixels, using a base of 13 that grows with the vertical DPI and
    // is rounded to the nearest integer. At 96 DPI the base is 13, at 120 it is int(16.75) = 16,
    // at 144 it is 20. At 72 DPI the sum gives 10, and the max lifts it back to 13, so the base
    // never shrinks.
    int Scaled(int length) const {
        return layout::Scale(length, std::max(13, int(13 * form_->logicalDpiY() / 96.0 + 0.5)));
    }

    std::unique_ptr<TForm1> form_;
};

TEST_F(FormTest, PartsAreOwnedByTheWindowInDeclarationOrder) {
    std::vector<QString> names;
    // QObject keeps children in the order they were added, which is what makes the comparison
    // meaningful. Children that are not widgets are skipped, so adding one does not disturb the
    // expected names.
    for (QObject* child : form_->children()) {
        if (child->isWidgetType()) names.push_back(child->objectName());
    }
    const std::vector<QString> expected = {"Memo1", "Memo2", "Label1", "Label2", "Label3",
                                           "Memo3", "Memo4", "Label4", "Memo5",  "Label5"};
    EXPECT_EQ(names, expected);
    ASSERT_NE(form_->SyslogServer1, nullptr);
    EXPECT_TRUE(form_->SyslogServer1->Active());
    EXPECT_EQ(form_->SyslogServer1->Bindings().Count(), 1);
    EXPECT_EQ(form_->SyslogServer1->Bindings()[0].Port, 514);
}

TEST_F(FormTest, LayoutAndCaptionsFollowTheTable) {
    EXPECT_EQ(form_->windowTitle(),
              QString::fromUtf8("Просмотр переходов клиентов между точками MikroTik"));
    EXPECT_EQ(form_->size(), QSize(Scaled(941), Scaled(637)));

    const auto panes = Panes();
    for (std::size_t i = 0; i < panes.size(); ++i) {
        // Pane i is checked against table entry i, so kPanes must list the panes in the order
        // Memo1 to Memo5.
        const layout::Pane& p = layout::kPanes[i];
        SCOPED_TRACE(p.name);
        EXPECT_EQ(panes[i]->objectName(), p.name);
        // Left, top, width and height are scaled one by one, so each is rounded on its own; the
        // right edge need not equal the scaled sum of left and width.
        EXPECT_EQ(panes[i]->geometry(), QRect(Scaled(p.rect.left), Scaled(p.rect.top),
                                              Scaled(p.rect.width), Scaled(p.rect.height)));
        EXPECT_EQ(panes[i]->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(panes[i]->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    // Positions are unscaled design units; Scaled() is applied only at the comparison.
    struct Caption {
        QLabel* label;
        int left, top;
        const char* text;
    };
    const Caption captions[] = {
        {form_->Label1, 120, 8, "Лог подключений клиентов к точкам"},
        {form_->Label2, 536, 8, "Имена использовавшихся точек"},
        {form_->Label3, 528, 272, "Подключенные клиенты"},
        {form_->Label4, 752, 8, "MAC-адреса всех подключавшихся"},
        {form_->Label5, 672, 272, "Находятся на точках"},
    };
    for (const Caption& c : captions) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.label->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.label->pos(), QPoint(Scaled(c.left), Scaled(c.top)));
        EXPECT_EQ(c.label->height(), Scaled(13));
        // The width is not a table value: a label is exactly as wide as its text in its own font,
        // so a changed caption or font changes the expected width too.
        EXPECT_EQ(c.label->width(), c.label->fontMetrics().horizontalAdvance(c.label->text()));
        EXPECT_EQ(c.label->font(), form_->font());
    }
    EXPECT_EQ(form_->font().pixelSize(), Scaled(11));
}

TEST_F(FormTest, PanesAreEmptyAtStart) {
    RoamingTracker& t = form_->Tracker();
    // The lists and the panes are checked separately, since a pane could hold lines of its own
    // while its list is empty.
    for (const TextList* list :
         {&t.EventLog, &t.PointNames, &t.ConnectedClients, &t.ClientPoints, &t.KnownClients}) {
        EXPECT_TRUE(list->Empty());
    }
    for (TTextPane* pane : Panes()) EXPECT_EQ(pane->LineCount(), 0);
}

TEST_F(FormTest, ShownCentredWithTheFirstPaneFocused) {
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->activateWindow();
    // focusWidget() is null while no window of the application is active, so the focus check below
    // has to wait for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));

    const QRect desktop = form_->screen()->virtualGeometry();
    const QRect outer = form_->frameGeometry();
    // The outer frame is centred, not the client area, and on the whole virtual desktop. The max
    // keeps a window larger than the desktop at its edge: 800 against 941 wide gives -141 / 2 =
    // -70, which becomes 0.
    EXPECT_EQ(outer.left(), desktop.left() + std::max(0, (desktop.width() - outer.width()) / 2));
    EXPECT_EQ(outer.top(), desktop.top() + std::max(0, (desktop.height() - outer.height()) / 2));
    EXPECT_EQ(QApplication::focusWidget(), form_->Memo1);
}

TEST_F(FormTest, TabCyclesThroughThePanesBothWays) {
    form_->show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    const auto panes = Panes();
    ASSERT_EQ(QApplication::focusWidget(), panes[0]);
    for (int step = 1; step <= 5; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Steps 1 to 4 reach Memo2 to Memo5, and step 5 gives index 0, the wrap back to Memo1.
        EXPECT_EQ(QApplication::focusWidget(), panes[step % 5]) << "after Tab " << step;
    }
    for (int step = 1; step <= 5; ++step) {
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        // Walks backwards from Memo1: step 1 gives index 4 (Memo5), step 4 gives 1, and step 5
        // gives 0 again.
        EXPECT_EQ(QApplication::focusWidget(), panes[(5 - step) % 5]) << "after Shift+Tab " << step;
    }
}

TEST_F(FormTest, FocusReturnsToThePaneLeftWhenTheWindowIsActiveAgain) {
    form_->show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    ASSERT_EQ(QApplication::focusWidget(), form_->Memo1);
    // Memo3 is chosen because it is not the pane focused at first; a window that simply focused
    // Memo1 on each activation would fail the last check.
    form_->Memo3->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), form_->Memo3);

    QWidget other;  // the user switches to another window, and back
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    EXPECT_EQ(QApplication::focusWidget(), form_->Memo3);
}

TEST_F(FormTest, DraggingDoesNotResizeButMaximisingKeepsThePanes) {
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    const QSize designed = form_->size();
    const QRect memo4 = form_->Memo4->geometry();

    form_->resize(designed + QSize(200, 100));
    QApplication::processEvents();
    EXPECT_EQ(form_->size(), designed);

    form_->showMaximized();
    // The platform sets the new size later; the offscreen screen is smaller than the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->size() != designed; }, 10000))
        << "the maximised size never came";
    EXPECT_TRUE(form_->isMaximized());
    // Panes keep their place and size inside a window of any size; they are not stretched or
    // anchored to its edges.
    EXPECT_EQ(form_->Memo4->geometry(), memo4);
}

// Every pane shows its own list, line by line, and Memo1 the very lines written to the file.
// The events make the five lists differ from each other in length or content, so panes that
// showed each other's lists would not go unnoticed.
TEST_F(FormTest, EachPaneShowsItsListAndMemo1TheFilesLines) {
    const std::filesystem::path file = std::filesystem::current_path() / "Mikrotik.txt";
    // Tests that ran earlier in this process may have written to the same file, so its present
    // content is remembered and only what follows it is compared.
    const std::string before = ReadFile(file);
    // The five events leave lists of 5 events, 3 points, 4 known clients, and 3 connected clients
    // with 3 points. Client :02 connects at AP-Yard but disconnects from AP-Roof, and still leaves
    // the connected list. ClientPoints runs parallel to ConnectedClients, so AP-Hall appears twice
    // there, for :01 and :04, but only once among the point names.
    const char* lines[] = {
        "<30>Dec 22 09:07:01 AP-Hall 02:00:00:00:00:01@wlan1: connected",
        "<30>Dec 22 09:07:02 AP-Yard 02:00:00:00:00:02@wlan1: connected",
        "<30>Dec 22 09:07:03 AP-Roof 02:00:00:00:00:03@wlan1: connected",
        "<30>Dec 22 09:07:04 AP-Roof 02:00:00:00:00:02@wlan1: disconnected, too weak signal",
        "<30>Dec 22 09:07:05 AP-Hall 02:00:00:00:00:04@wlan1: connected",
    };
    for (const char* line : lines) SendDatagram(line);
    RoamingTracker& t = form_->Tracker();
    ASSERT_TRUE(DeliverUntil([&] { return t.EventLog.Count() == 5; }));

    const QString connected = QString::fromUtf8(" подключился к ");
    const QString disconnected = QString::fromUtf8(" отключился от ");
    const QString weak = QString::fromUtf8(" - Слабый сигнал.");
    struct Shown {
        TTextPane* pane;
        const TextList* list;
        QStringList lines;  // for Memo1: each line after its stamp
    };
    const Shown shown[] = {
        {form_->Memo1,
         &t.EventLog,
         {"ID 02:00:00:00:00:01" + connected + "AP-Hall",
          "ID 02:00:00:00:00:02" + connected + "AP-Yard",
          "ID 02:00:00:00:00:03" + connected + "AP-Roof",
          "ID 02:00:00:00:00:02" + disconnected + "AP-Roof" + weak,
          "ID 02:00:00:00:00:04" + connected + "AP-Hall"}},
        {form_->Memo2, &t.PointNames, {"AP-Hall", "AP-Yard", "AP-Roof"}},
        {form_->Memo3,
         &t.ConnectedClients,
         {"02:00:00:00:00:01", "02:00:00:00:00:03", "02:00:00:00:00:04"}},
        {form_->Memo4,
         &t.KnownClients,
         {"02:00:00:00:00:01", "02:00:00:00:00:02", "02:00:00:00:00:03", "02:00:00:00:00:04"}},
        {form_->Memo5, &t.ClientPoints, {"AP-Hall", "AP-Roof", "AP-Hall"}},
    };
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.pane->objectName().toStdString());
        // Both counts are asserted before the loop, because it indexes the expected lines and the
        // list by the pane's row number.
        ASSERT_EQ(s.pane->LineCount(), s.lines.size());
        ASSERT_EQ(s.list->Count(), static_cast<std::size_t>(s.lines.size()));
        for (int i = 0; i < s.pane->LineCount(); ++i) {
            const QString line = s.pane->LineText(i);
            // The list holds Windows-1251 bytes and the pane shows Unicode, so the entry is
            // decoded before comparing.
            EXPECT_EQ(line, DecodeCp1251((*s.list)[static_cast<std::size_t>(i)])) << "line " << i;
            if (s.pane == form_->Memo1) {
                // The stamp, one space, then the event.
                const auto space = line.indexOf(QLatin1String(" ID "));
                // The stamp is not predicted, only required to be there: indexOf gives -1 without
                // the marker and 0 with nothing before it, and both fail. Taking the text from
                // space + 1 starts it at "ID".
                EXPECT_GT(space, 0) << line.toStdString();
                EXPECT_EQ(line.mid(space + 1), s.lines[i]) << "line " << i;
            } else {
                EXPECT_EQ(line, s.lines[i]) << "line " << i;
            }
        }
    }

    // Memo1's lines are the lines the file received, decoded.
    const std::string bytes = ReadFile(file);
    // The file may only grow. The assertion also protects the next line, since substr throws when
    // its start lies beyond the end of the string.
    ASSERT_EQ(bytes.substr(0, before.size()), before);
    const std::vector<std::string> written = testing::SplitCrLfLines(bytes.substr(before.size()));
    ASSERT_EQ(written.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(form_->Memo1->LineText(i), DecodeCp1251(written[static_cast<std::size_t>(i)]))
            << "line " << i;
    }
}

// Control bytes in a point's name or a client's MAC text: every pane shows them as the log pane
// and the file do, as '?'.
TEST_F(FormTest, ControlBytesShowInEveryPaneAsInTheLogPane) {
    // The length is passed explicitly because the text contains a NUL, where a plain C string
    // would end. The 62 bytes are 20 up to the point's name, 7 for the name, 1 space, 17 for the
    // client, and 17 for "@wlan1: connected".
    const std::string datagram("<30>Dec 22 09:07:01 AP-N\0UL 02:00:00:00:00:0\x07@wlan1: connected",
                               62);
    SendDatagram(datagram);
    RoamingTracker& t = form_->Tracker();
    ASSERT_TRUE(DeliverUntil([&] { return t.EventLog.Count() == 1; }));

    const QString line = form_->Memo1->LineText(0);
    EXPECT_TRUE(line.endsWith(QString::fromUtf8(" ID 02:00:00:00:00:0? подключился к AP-N?UL")))
        << line.toStdString();
    EXPECT_EQ(form_->Memo2->LineText(0), QStringLiteral("AP-N?UL"));
    EXPECT_EQ(form_->Memo3->LineText(0), QStringLiteral("02:00:00:00:00:0?"));
    EXPECT_EQ(form_->Memo4->LineText(0), QStringLiteral("02:00:00:00:00:0?"));
    EXPECT_EQ(form_->Memo5->LineText(0), QStringLiteral("AP-N?UL"));
    // The lists keep the bytes as they came: two names that differ only in a control byte stay
    // two points.
    EXPECT_EQ(t.PointNames[0], std::string("AP-N\0UL", 7));
}

// A failure escaping a window event is shown in a box captioned with the title, and the loop
// goes on.
class Throwing : public QObject {
public:
    // sendEvent delivers through the application object's virtual notify(), so what becomes of
    // this exception depends on the application class that main creates.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("Something broke");
        return QObject::event(e);
    }
};

TEST_F(FormTest, FailureInAWindowEventIsShownAndTheLoopGoesOn) {
    QString caption, text;
    // Looks for the box until it is there, from inside its own modal loop.
    QTimer poll;
    // The box blocks the code that raised it, so only a timer firing inside the box's own loop can
    // read and close it. The cast gives null while no box is open, and the timer simply tries
    // again.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll.stop();
            caption = box->windowTitle();
            text = box->text();
            // Ends the box's modal loop, so the blocked sendEvent call can return and the outer
            // wait can finish.
            box->accept();
        }
    });
    QTimer::singleShot(0, [&] {
        // Polling must start before the event is sent, as sendEvent does not return until the box
        // is closed.
        poll.start(10);
        Throwing target;
        QEvent event(QEvent::User);
        QApplication::sendEvent(&target, &event);
    });
    // A non-empty caption is the signal that the box was seen; without a box the wait gives up
    // after 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !caption.isEmpty(); }, 5000));
    EXPECT_EQ(caption, "Vestrel");
    // The thrown text has no full stop; the box adds one.
    EXPECT_EQ(text, "Something broke.");
}

}  // namespace
}  // namespace vestrel

int main(int argc, char** argv) {
    // Runs before anything else, so that every socket opened later belongs to the test network.
    vestrel::testing::EnterTestNetwork();
    // Declared before the application object, so the directory is removed only after that object
    // is gone.
    vestrel::testing::TempDir dir;  // the window writes "Mikrotik.txt" into the current directory
    std::filesystem::current_path(dir.Path());
    // Qt picks its platform plugin while the application object is constructed, so this must come
    // first. It replaces any value already in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vestrel::TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
