// The text pane against QPlainTextEdit on Qt's offscreen platform: appending a line, deleting one
// in the middle, painting a full pane, and resident memory per line. Run it alone on a quiet
// machine; bench/README.md says how to read the figures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "app/qt/text_pane.h"
#include "monitor/cp1251.h"
#include "monitor/text_list.h"

namespace vestrel {
namespace {

// The event log's pane (Memo1) size.
constexpr int kPaneWidth = 521;
constexpr int kPaneHeight = 601;
// Lines that one timed batch appends or deletes; the list is put back outside the timing, so
// every batch starts from the same number of lines.
constexpr int kBatch = 1000;

// An event line of 80 bytes, as the tracker makes them, numbered so that no two are alike.
std::string EventLine(long long n) {
    std::string line =
        "05.03.2024 9:07:03 ID 02:1A:2B:3C:4D:5E \xEE\xF2\xEA\xEB\xFE\xF7\xE8\xEB\xF1\xFF"
        " \xEE\xF2 AP-Hall - \xCF\xEE\xF2\xE5\xF0\xFF #";
    line += std::to_string(n);
    line.resize(80, '.');
    return line;
}

QString Decoded(const std::string& bytes) {
    return QString::fromStdU16String(cp1251::DecodeVisible(bytes));
}

void ShowAndSettle(QWidget& widget) {
    widget.show();
    QCoreApplication::processEvents();
}

// Per-line time, shown as time per item by the benchmark's own units.
void ReportPerLine(benchmark::State& state, long long linesPerIteration) {
    state.counters["per_line"] =
        benchmark::Counter(static_cast<double>(state.iterations() * linesPerIteration),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// --- the pane ------------------------------------------------------------------------------

struct PaneRig {
    explicit PaneRig(long long lines, int height = kPaneHeight) {
        window.resize(kPaneWidth + 20, height + 20);
        pane = new TTextPane(&window);  // the window owns it
        pane->setGeometry(10, 10, kPaneWidth, height);
        pane->SetList(&list);
        for (long long i = 0; i < lines; ++i) list.Append(EventLine(i));
        ShowAndSettle(window);
    }
    TextList list{TextList::Search::None};
    QWidget window;
    TTextPane* pane = nullptr;
};

// The list alone: what an append costs with no view, for the pane's share.
void ListAppend(benchmark::State& state) {
    TextList list{TextList::Search::None};
    for (long long i = 0; i < state.range(0); ++i) list.Append(EventLine(i));
    const std::string line = EventLine(-1);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) list.Append(line);
        state.PauseTiming();
        for (int i = 0; i < kBatch; ++i) list.Delete(list.Count() - 1);
        state.ResumeTiming();
    }
    ReportPerLine(state, kBatch);
}

// The list alone, deleting in the middle: the pane's share of PaneDeleteMiddle is the rest.
void ListDeleteMiddle(benchmark::State& state) {
    TextList list{TextList::Search::None};
    for (long long i = 0; i < state.range(0) + kBatch; ++i) list.Append(EventLine(i));
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) list.Delete(list.Count() / 2);
        state.PauseTiming();
        for (int i = 0; i < kBatch; ++i) list.Append(EventLine(i));
        state.ResumeTiming();
    }
    ReportPerLine(state, kBatch);
}

// One append as the tracker makes it: the list, then the pane following it at once. The repaint
// it asks for is coalesced and costed by PaneAppendAndPaint.
void PaneAppend(benchmark::State& state) {
    PaneRig rig(state.range(0));
    const std::string line = EventLine(-1);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) rig.list.Append(line);
        state.PauseTiming();
        for (int i = 0; i < kBatch; ++i) rig.list.Delete(rig.list.Count() - 1);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    ReportPerLine(state, kBatch);
}

// A burst of appends and the one paint that follows it, per appended line.
void PaneAppendAndPaint(benchmark::State& state) {
    PaneRig rig(state.range(0));
    const std::string line = EventLine(-1);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) rig.list.Append(line);
        QCoreApplication::processEvents();
        state.PauseTiming();
        for (int i = 0; i < kBatch; ++i) rig.list.Delete(rig.list.Count() - 1);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    ReportPerLine(state, kBatch);
}

// Deleting in the middle of 10,000 lines: each batch deletes from 11,000 down to 10,000.
void PaneDeleteMiddle(benchmark::State& state) {
    const long long lines = state.range(0);
    PaneRig rig(lines + kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) rig.list.Delete(rig.list.Count() / 2);
        state.PauseTiming();
        for (int i = 0; i < kBatch; ++i) rig.list.Append(EventLine(i));
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    ReportPerLine(state, kBatch);
}

// A pane height with ten whole lines in view, so that ten lines fill the pane as a million do.
int TenLinePaneHeight() {
    PaneRig probe(0);
    const int chrome = probe.pane->height() - probe.pane->viewport()->height();
    return 10 * probe.pane->LineHeight() + chrome;
}

// Painting the visible lines of a full pane scrolled to the middle of the list.
void PanePaint(benchmark::State& state) {
    PaneRig rig(state.range(0), TenLinePaneHeight());
    rig.pane->verticalScrollBar()->setValue(rig.pane->verticalScrollBar()->maximum() / 2);
    QImage image(rig.pane->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        rig.pane->viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["lines_shown"] = rig.pane->PageLines();
}

// --- QPlainTextEdit, set up as a read-only log -----------------------------------------------

struct PlainRig {
    explicit PlainRig(long long lines, int height = kPaneHeight) {
        window.resize(kPaneWidth + 20, height + 20);
        edit = new QPlainTextEdit(&window);  // the window owns it
        edit->setGeometry(10, 10, kPaneWidth, height);
        edit->setReadOnly(true);
        edit->setUndoRedoEnabled(false);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        for (long long i = 0; i < lines; ++i) Append(EventLine(i));
        ShowAndSettle(window);
    }
    // As a pane would be fed: the list's entry, decoded, appended as a line.
    void Append(const std::string& line) {
        list.Append(line);
        edit->appendPlainText(Decoded(line));
    }
    void Delete(int index) {
        list.Delete(static_cast<std::size_t>(index));
        QTextCursor cursor(edit->document()->findBlockByNumber(index));
        cursor.select(QTextCursor::BlockUnderCursor);
        cursor.removeSelectedText();
        if (index == 0) cursor.deleteChar();  // the first line has no break before it
    }
    TextList list{TextList::Search::None};
    QWidget window;
    QPlainTextEdit* edit = nullptr;
};

void PlainAppend(benchmark::State& state) {
    PlainRig rig(state.range(0));
    const std::string line = EventLine(-1);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) rig.Append(line);
        state.PauseTiming();
        for (int i = 0; i < kBatch; ++i) rig.Delete(static_cast<int>(rig.list.Count()) - 1);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    ReportPerLine(state, kBatch);
}

void PlainAppendAndPaint(benchmark::State& state) {
    PlainRig rig(state.range(0));
    const std::string line = EventLine(-1);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) rig.Append(line);
        QCoreApplication::processEvents();
        state.PauseTiming();
        for (int i = 0; i < kBatch; ++i) rig.Delete(static_cast<int>(rig.list.Count()) - 1);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    ReportPerLine(state, kBatch);
}

void PlainDeleteMiddle(benchmark::State& state) {
    const long long lines = state.range(0);
    PlainRig rig(lines + kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) rig.Delete(static_cast<int>(rig.list.Count() / 2));
        state.PauseTiming();
        for (int i = 0; i < kBatch; ++i) rig.Append(EventLine(i));
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    ReportPerLine(state, kBatch);
}

// The same area as PanePaint's, painted by QPlainTextEdit.
void PlainPaint(benchmark::State& state) {
    PlainRig rig(state.range(0), TenLinePaneHeight());
    rig.edit->verticalScrollBar()->setValue(rig.edit->verticalScrollBar()->maximum() / 2);
    QImage image(rig.edit->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        rig.edit->viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// --- resident memory, each figure from a fresh process -------------------------------------

long long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0;
    long long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// In a child process: the growth of resident memory while `lines` lines go into a list that
// `view` ("none", "pane" or "plain") follows. The window is shown before the first reading, so
// fonts and platform set-up are not counted.
int MeasureResident(std::string_view view, long long lines) {
    QWidget window;
    window.resize(kPaneWidth + 20, kPaneHeight + 20);
    auto* pane = new TTextPane(&window);  // the window owns both
    auto* edit = new QPlainTextEdit(&window);
    pane->setGeometry(10, 10, kPaneWidth, kPaneHeight);
    edit->setGeometry(10, 10, kPaneWidth, kPaneHeight);
    edit->setReadOnly(true);
    edit->setUndoRedoEnabled(false);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->appendPlainText(QStringLiteral("warm-up"));
    edit->clear();
    ShowAndSettle(window);

    const long long before = ResidentBytes();
    TextList list{TextList::Search::None};
    if (view == "pane") pane->SetList(&list);
    for (long long i = 0; i < lines; ++i) {
        const std::string line = EventLine(i);
        list.Append(line);
        if (view == "plain") edit->appendPlainText(Decoded(line));
    }
    QCoreApplication::processEvents();
    const long long after = ResidentBytes();
    std::printf("%lld\n", after - before);
    return 0;
}

long long ResidentInChild(const char* view, long long lines) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--resident"), QString::fromLatin1(view), QString::number(lines)});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) return -1;
    return child.readAllStandardOutput().trimmed().toLongLong();
}

// Bytes a view holds per line beyond the list's own entries.
void ResidentPerLine(benchmark::State& state, const char* view) {
    const long long lines = state.range(0);
    long long listOnly = 0;
    long long withView = 0;
    for (auto _ : state) {
        listOnly = ResidentInChild("none", lines);
        withView = ResidentInChild(view, lines);
    }
    state.counters["list_bytes_per_line"] = static_cast<double>(listOnly) / lines;
    state.counters["view_bytes_per_line"] = static_cast<double>(withView - listOnly) / lines;
}

void PaneResident(benchmark::State& state) { ResidentPerLine(state, "pane"); }
void PlainResident(benchmark::State& state) { ResidentPerLine(state, "plain"); }

// QPlainTextEdit costs about 100 µs a line to fill, so it gets 100,000 lines where the pane gets
// a million: its cost per line does not fall as it grows.
constexpr long long kPlainLarge = 100'000;

BENCHMARK(ListAppend)->ArgName("lines")->Arg(1'000)->Arg(1'000'000)->Iterations(200);
BENCHMARK(ListDeleteMiddle)->ArgName("lines")->Arg(10'000)->Iterations(200);
BENCHMARK(PaneAppend)->ArgName("lines")->Arg(1'000)->Arg(1'000'000)->Iterations(200);
BENCHMARK(PaneAppendAndPaint)->ArgName("lines")->Arg(1'000)->Arg(1'000'000)->Iterations(200);
BENCHMARK(PaneDeleteMiddle)->ArgName("lines")->Arg(10'000)->Iterations(200);
BENCHMARK(PanePaint)->ArgName("lines")->Arg(10)->Arg(1'000'000);
BENCHMARK(PaneResident)->ArgName("lines")->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(PlainAppend)->ArgName("lines")->Arg(1'000)->Arg(kPlainLarge)->Iterations(10);
BENCHMARK(PlainAppendAndPaint)->ArgName("lines")->Arg(1'000)->Arg(kPlainLarge)->Iterations(10);
BENCHMARK(PlainDeleteMiddle)->ArgName("lines")->Arg(10'000)->Iterations(10);
BENCHMARK(PlainPaint)->ArgName("lines")->Arg(10)->Arg(kPlainLarge);
BENCHMARK(PlainResident)
    ->ArgName("lines")
    ->Arg(kPlainLarge)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vestrel

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::string_view(argv[1]) == "--resident") {
        QApplication app(argc, argv);
        return vestrel::MeasureResident(argv[2], std::stoll(argv[3]));
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
