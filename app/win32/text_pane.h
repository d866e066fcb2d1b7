// A read-only text pane as a Win32 child window: paints the lines of a PaneModel with the wide
// character API (Windows-1251 decoded), scrolls both ways, maps mouse and keys onto the model and
// copies to the clipboard as Unicode text. During a burst of list changes it catches up with its
// list once a frame (FramePacer) and repaints only what changed. Screen readers see it as a
// read-only multi-line edit control named after its caption: it answers the edit control's
// read-only messages (text, lines, selection) and refuses the editing ones. Main thread only;
// construction throws std::runtime_error when the window cannot be created.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

#include "app/frame_pacer.h"
#include "app/pane_model.h"
#include "app/pane_view.h"

namespace vestrel {

class TTextPane {
public:
    // `name` is what screen readers call the pane: the caption over it.
    TTextPane(HWND parent, const RECT& bounds, HFONT font, std::wstring name);
    ~TTextPane();
    TTextPane(const TTextPane&) = delete;
    TTextPane& operator=(const TTextPane&) = delete;

    HWND Handle() const { return window_; }
    void SetList(TextList* list) { model_.SetList(list); }
    PaneModel& Model() { return model_; }
    // Where in each frame this pane paints during a burst; the panes of one window differ.
    void SetFramePhase(int milliseconds);
    // Draws with `font` from now on (the window's resolution changed); the caller keeps it alive.
    void SetFont(HFONT font);
    // Tab and Shift+Tab: the owner moves the focus along its tab order.
    std::function<void(bool backwards)> OnTab;
    // The pane got the keyboard focus.
    std::function<void()> OnFocus;

private:
    static ATOM RegisterClass();
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT Handle(UINT message, WPARAM w, LPARAM l);

    void MeasureFont();
    void Paint();
    void PaintLine(HDC dc, std::size_t line, int y, const RECT& area);
    void Follow(const TextList::Change& change);
    // Starts the frame timer, or catches up at once, as the view decides.
    void TakeFrameStep(PaneView::FrameStep step);
    void CatchUpView();
    void UpdateScrollBars();
    void SetScrollBar(int bar, const SCROLLINFO& info);
    bool LooksDifferent(int bar) const;
    // The first moment after `after` at which a list's changes may draw the bars again.
    FramePacer::Clock::time_point NextBarSlot(FramePacer::Clock::time_point after) const;
    void DrawScrollBar(int bar);
    void DrawDueScrollBars();
    void ScrollTo(std::size_t top, PaneModel::Width left);
    void Invalidate(const RECT* area);
    void InvalidateRowsFrom(std::size_t row);
    void Scroll(int bar, int request);
    void Wheel(int delta);
    void ShowCaretOnScreen();
    void PlaceSystemCaret();
    void AfterMove();
    void Copy();
    void ContextMenu(LPARAM at);
    bool Key(WPARAM key, bool system);
    TextPosition PositionAtPoint(int x, int y) const;
    LRESULT EditMessage(UINT message, WPARAM w, LPARAM l, bool& handled);
    LRESULT AccessibleObject(WPARAM w, LPARAM l);
    // Character offsets as an edit control counts them: CR LF between lines.
    std::size_t EditOffset(TextPosition at) const;
    TextPosition EditPosition(std::size_t offset) const;
    std::size_t EditLength() const;
    std::wstring LineText(std::size_t line) const;
    std::size_t VisibleLines() const;
    int ClientWidth() const;

    HWND window_ = nullptr;
    HFONT font_;
    std::wstring name_;
    int lineHeight_ = 13;
    int margin_ = 1;
    PaneModel model_;
    PaneView view_{model_};
    bool focused_ = false;
    bool dragging_ = false;
    int wheelDelta_ = 0;  // of a wheel turned by less than a line so far

    bool frameTimer_ = false;    // a frame's catch-up is scheduled
    bool paintPending_ = false;  // part of the pane is invalid and its paint not yet run
    bool selectionShown_ = false;
    // Each scroll bar's settings, as set and as last drawn, and how it looked then.
    struct ScrollBar {
        SCROLLINFO set{};
        SCROLLINFO shown{};
        SCROLLBARINFO drawn{};
        bool drawnKnown = false;
    };
    ScrollBar bars_[2];  // horizontal, vertical
    // How often a burst of list changes may draw a bar: once a second. Under Wine a bar's drawing
    // is some sixty round trips to the Wine server (themed parts, each asking the screen's depth):
    // at once every five frames the bars made 40% of the main thread's round trips in a stream
    // of a thousand events a second. The thumb's place a second late is no loss while the lines
    // fly by.
    static constexpr auto kBarPeriod = 20 * FramePacer::kFrame;
    FramePacer::Clock::time_point barsDrawn_{};
    FramePacer::Clock::duration barPhase_{};  // where in kBarPeriod this pane's slot lies
    bool pacedBars_ = false;   // the bars are set for a list change, not for the user
    bool barTimer_ = false;    // bars that look different are to be drawn
    std::wstring lineBuffer_;  // reused by every painted line
};

}  // namespace vestrel
