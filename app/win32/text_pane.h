// A read-only text pane as a Win32 child window: paints the lines of a PaneModel with the wide
// character API (Windows-1251 decoded), scrolls both ways, maps mouse and keys onto the model and
// copies to the clipboard as Unicode text. Main thread only; construction throws
// std::runtime_error when the window cannot be created.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "app/pane_model.h"

namespace vestrel {

class TTextPane {
public:
    TTextPane(HWND parent, const RECT& bounds, HFONT font);
    ~TTextPane();
    TTextPane(const TTextPane&) = delete;
    TTextPane& operator=(const TTextPane&) = delete;

    HWND Handle() const { return window_; }
    void SetList(TextList* list) { model_.SetList(list); }
    PaneModel& Model() { return model_; }
    // Tab and Shift+Tab: the owner moves the focus along its tab order.
    std::function<void(bool backwards)> OnTab;

private:
    static ATOM RegisterClass();
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT Handle(UINT message, WPARAM w, LPARAM l);

    void Paint();
    void Follow(const TextList::Change& change);
    void UpdateScrollBars();
    void ScrollTo(std::size_t top, PaneModel::Width left);
    void Scroll(int bar, int request);
    void ShowCaretOnScreen();
    void PlaceSystemCaret();
    void AfterMove();
    void Copy();
    void ContextMenu(LPARAM at);
    bool Key(WPARAM key, bool system);
    TextPosition PositionAtPoint(int x, int y) const;
    std::size_t VisibleLines() const;
    int ClientWidth() const;

    HWND window_ = nullptr;
    HFONT font_;
    int lineHeight_ = 13;
    int margin_ = 1;
    PaneModel model_;
    std::size_t top_ = 0;
    PaneModel::Width left_ = 0;
    bool focused_ = false;
    bool dragging_ = false;
    std::wstring lineBuffer_;  // reused by every painted line
};

}  // namespace vestrel
