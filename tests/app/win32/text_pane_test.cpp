// The Windows pane under Wine: what screen readers read through the system's accessibility proxy
// (role, state, name, text), the edit control's messages it answers and the editing ones it
// refuses, the wheel's lines per notch, what a list change repaints and the context menu.
#include "app/win32/text_pane.h"

#include <gtest/gtest.h>
#include <windows.h>
// clang-format off
#include <oleacc.h>
// clang-format on

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/form_layout.h"
#include "app/win32/wide_text.h"
#include "monitor/text_list.h"

namespace vestrel {
namespace {

using namespace std::chrono_literals;

// "второй" in Windows-1251, and as the pane shows it.
constexpr const char* kSecond = "\xE2\xF2\xEE\xF0\xEE\xE9";
constexpr const wchar_t* kSecondWide = L"\x0432\x0442\x043E\x0440\x043E\x0439";

LRESULT CALLBACK PlainWindow(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcW(window, message, w, l);
}

// A top-level window holding panes, shown, as the main window holds its five.
class PaneHost {
public:
    PaneHost() {
        static const ATOM registered = [] {
            WNDCLASSEXW c{};
            c.cbSize = sizeof c;
            c.lpfnWndProc = &PlainWindow;
            c.hInstance = GetModuleHandleW(nullptr);
            c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            c.lpszClassName = L"PaneHost";
            return RegisterClassExW(&c);
        }();
        EXPECT_NE(registered, 0);
        window_ =
            CreateWindowExW(0, L"PaneHost", L"panes", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                            960, 680, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(window_, nullptr);
        font_ = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
        ShowWindow(window_, SW_SHOWNORMAL);
        UpdateWindow(window_);
    }
    ~PaneHost() {
        panes_.clear();
        DestroyWindow(window_);
        DeleteObject(font_);
    }
    PaneHost(const PaneHost&) = delete;
    PaneHost& operator=(const PaneHost&) = delete;

    TTextPane& Add(const layout::Rect& r, TextList& list, const std::wstring& name) {
        panes_.push_back(std::make_unique<TTextPane>(
            window_, RECT{r.left, r.top, r.left + r.width, r.top + r.height}, font_, name));
        panes_.back()->SetList(&list);
        return *panes_.back();
    }
    HWND Handle() const { return window_; }

private:
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    std::vector<std::unique_ptr<TTextPane>> panes_;
};

// Runs what waits in the queue, all of it or only timers, without waiting for more.
void Pump(UINT only = 0) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, only, only, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Dispatches timers until `done` holds (a frame's catch-up runs from a timer), at most 2 s.
template <typename Condition>
bool PumpTimersUntil(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_TIMER);
        Pump(WM_TIMER);
    }
    return true;
}

// Paints everything that is due, so that what a change invalidates can be told apart.
void PaintAll(HWND window) {
    Pump();
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

std::wstring Text(HWND pane) {
    const auto length = static_cast<std::size_t>(SendMessageW(pane, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'?');
    const auto copied = static_cast<std::size_t>(
        SendMessageW(pane, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
    EXPECT_EQ(copied, length);
    EXPECT_EQ(text[length], L'\0');
    text.resize(copied);
    return text;
}

int LineHeight(HWND pane) {
    const HDC dc = GetDC(pane);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(pane, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(pane, dc);
    return metrics.tmHeight;
}

// --- Screen readers --------------------------------------------------------------------------

struct ComApartment {
    ComApartment() { EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    ~ComApartment() { CoUninitialize(); }
};

struct Accessible {
    explicit Accessible(HWND window) {
        // mingw's IID_IAccessible is a thunk; the interface's own id is __uuidof's.
        result =
            AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                       __uuidof(IAccessible), reinterpret_cast<void**>(&object));
    }
    ~Accessible() {
        if (object != nullptr) object->Release();
    }
    Accessible(const Accessible&) = delete;
    Accessible& operator=(const Accessible&) = delete;

    HRESULT result = E_FAIL;
    IAccessible* object = nullptr;
};

std::wstring Take(BSTR text) {
    std::wstring value = text != nullptr ? std::wstring(text, SysStringLen(text)) : L"";
    SysFreeString(text);
    return value;
}

TEST(PaneAccessibility, EachPaneIsANamedReadOnlyTextWithItsListAsValue) {
    ComApartment com;
    PaneHost host;
    // The window's five panes under their captions, each with lines of its own.
    std::array<TextList, 5> lists;
    std::vector<TTextPane*> panes;
    std::vector<std::wstring> values;
    for (std::size_t i = 0; i < layout::kPanes.size(); ++i) {
        const std::string tag = layout::kPanes[i].name;
        lists[i].Append(tag + " first");
        lists[i].Append(kSecond);
        lists[i].Append(tag + " last");
        panes.push_back(&host.Add(layout::kPanes[i].rect, lists[i], Wide(layout::kLabels[i].text)));
        values.push_back(std::wstring(tag.begin(), tag.end()) + L" first\r\n" + kSecondWide +
                         L"\r\n" + std::wstring(tag.begin(), tag.end()) + L" last");
    }
    PaintAll(host.Handle());

    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    for (std::size_t i = 0; i < panes.size(); ++i) {
        SCOPED_TRACE(layout::kPanes[i].name);
        Accessible pane(panes[i]->Handle());
        ASSERT_EQ(pane.result, S_OK);
        ASSERT_NE(pane.object, nullptr);

        VARIANT role{};
        ASSERT_EQ(pane.object->get_accRole(self, &role), S_OK);
        EXPECT_EQ(role.vt, VT_I4);
        EXPECT_EQ(role.lVal, ROLE_SYSTEM_TEXT);

        VARIANT state{};
        ASSERT_EQ(pane.object->get_accState(self, &state), S_OK);
        EXPECT_EQ(state.vt, VT_I4);
        EXPECT_NE(state.lVal & STATE_SYSTEM_READONLY, 0) << std::hex << state.lVal;
        EXPECT_NE(state.lVal & STATE_SYSTEM_FOCUSABLE, 0) << std::hex << state.lVal;

        BSTR value = nullptr;
        ASSERT_EQ(pane.object->get_accValue(self, &value), S_OK);
        EXPECT_EQ(Take(value), values[i]);

        BSTR name = nullptr;
        ASSERT_EQ(pane.object->get_accName(self, &name), S_OK);
        EXPECT_EQ(Take(name), Wide(layout::kLabels[i].text));

        // A client cannot change the value through the proxy either.
        BSTR replacement = SysAllocString(L"changed");
        pane.object->put_accValue(self, replacement);
        SysFreeString(replacement);
        EXPECT_EQ(Text(panes[i]->Handle()), values[i]);
        EXPECT_EQ(lists[i].Count(), 3u);
    }
}

// Screen readers hear of a list change: the pane's value changed.
std::vector<HWND> g_valueChanges;
void CALLBACK OnValueChange(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                            DWORD) {
    if (event == EVENT_OBJECT_VALUECHANGE && object == OBJID_CLIENT && child == CHILDID_SELF) {
        g_valueChanges.push_back(window);
    }
}

TEST(PaneAccessibility, AListChangeIsAnnouncedAsAValueChange) {
    PaneHost host;
    TextList list;
    TTextPane& pane = host.Add({0, 0, 200, 120}, list, L"Pane");
    PaintAll(host.Handle());
    g_valueChanges.clear();
    const HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_VALUECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr, &OnValueChange,
                        GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    list.Append("first");
    const bool heard = PumpTimersUntil([&] {
        Pump();
        return std::find(g_valueChanges.begin(), g_valueChanges.end(), pane.Handle()) !=
               g_valueChanges.end();
    });
    UnhookWinEvent(hook);
    EXPECT_TRUE(heard);
}

// --- The edit control's messages ----------------------------------------------------------------

class PaneMessages : public ::testing::Test {
protected:
    void SetUp() override {
        // Offsets: "first" 0-5, CR LF, "второй" 7-13, CR LF, "" 15, CR LF, "last" 17-21.
        pane_ = &host_.Add({0, 0, 200, 120}, list_, L"Pane");
        for (const char* line : {"first", kSecond, "", "last"}) list_.Append(line);
        PaintAll(host_.Handle());
    }
    LRESULT Send(UINT message, WPARAM w = 0, LPARAM l = 0) {
        return SendMessageW(pane_->Handle(), message, w, l);
    }
    std::pair<DWORD, DWORD> Selection() {
        DWORD start = 99, end = 99;
        const LRESULT both =
            Send(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(both, static_cast<LRESULT>(MAKELONG(start, end)));
        return {start, end};
    }

    PaneHost host_;
    TextList list_;
    TTextPane* pane_ = nullptr;
};

TEST_F(PaneMessages, TextAndLinesAreReadAsAnEditControlGivesThem) {
    const std::wstring whole = std::wstring(L"first\r\n") + kSecondWide + L"\r\n\r\nlast";
    EXPECT_EQ(Send(WM_GETTEXTLENGTH), 21);
    EXPECT_EQ(Text(pane_->Handle()), whole);

    // A buffer too small gets what fits and its terminating zero.
    wchar_t small[9];
    EXPECT_EQ(Send(WM_GETTEXT, 9, reinterpret_cast<LPARAM>(small)), 8);
    EXPECT_EQ(std::wstring(small), whole.substr(0, 8));
    EXPECT_EQ(Send(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(small)), 0);

    EXPECT_EQ(Send(EM_GETLINECOUNT), 4);
    struct Line {
        WPARAM line;
        LRESULT index, length;
        std::wstring text;
    } const lines[] = {
        {0, 0, 5, L"first"}, {1, 7, 6, kSecondWide}, {2, 15, 0, L""}, {3, 17, 4, L"last"}};
    for (const Line& l : lines) {
        SCOPED_TRACE(l.line);
        EXPECT_EQ(Send(EM_LINEINDEX, l.line), l.index);
        EXPECT_EQ(Send(EM_LINELENGTH, static_cast<WPARAM>(l.index)), l.length);
        EXPECT_EQ(Send(EM_LINEFROMCHAR, static_cast<WPARAM>(l.index)),
                  static_cast<LRESULT>(l.line));
        wchar_t buffer[16] = {};
        buffer[0] = 16;  // the first word gives the room
        EXPECT_EQ(Send(EM_GETLINE, l.line, reinterpret_cast<LPARAM>(buffer)), l.length);
        EXPECT_EQ(std::wstring(buffer, static_cast<std::size_t>(l.length)), l.text);
    }
    EXPECT_EQ(Send(EM_LINEINDEX, 4), -1);  // no such line
    wchar_t none[4] = {4};
    EXPECT_EQ(Send(EM_GETLINE, 4, reinterpret_cast<LPARAM>(none)), 0);
    wchar_t room2[4] = {2};
    EXPECT_EQ(Send(EM_GETLINE, 0, reinterpret_cast<LPARAM>(room2)), 2);  // as much as fits
    EXPECT_EQ(std::wstring(room2, 2), L"fi");

    // The CR and LF between lines belong to the line before them; past the end is the last line.
    EXPECT_EQ(Send(EM_LINEFROMCHAR, 5), 0);
    EXPECT_EQ(Send(EM_LINEFROMCHAR, 6), 0);
    EXPECT_EQ(Send(EM_LINEFROMCHAR, 16), 2);
    EXPECT_EQ(Send(EM_LINEFROMCHAR, 500), 3);
    EXPECT_EQ(Send(EM_LINELENGTH, 6), 5);
}

TEST_F(PaneMessages, SelectionIsReadInTheSameOffsetsAndAListChangeDropsIt) {
    // The last change (the append of "last") put the caret at the start of its line.
    EXPECT_EQ(Selection(), std::make_pair(DWORD{17}, DWORD{17}));
    EXPECT_EQ(Send(EM_LINEINDEX, static_cast<WPARAM>(-1)), 17);
    EXPECT_EQ(Send(EM_LINEFROMCHAR, static_cast<WPARAM>(-1)), 3);

    Send(EM_SETSEL, 3, 9);  // "st", CR LF, "вт"
    EXPECT_EQ(Selection(), std::make_pair(DWORD{3}, DWORD{9}));
    EXPECT_EQ(pane_->Model().SelectionStart(), (TextPosition{0, 3}));
    EXPECT_EQ(pane_->Model().SelectionEnd(), (TextPosition{1, 2}));
    EXPECT_EQ(Send(EM_LINEFROMCHAR, static_cast<WPARAM>(-1)), 0);
    // The unselected characters of the selection's lines: "fir" and "орой".
    EXPECT_EQ(Send(EM_LINELENGTH, static_cast<WPARAM>(-1)), 7);

    Send(EM_SETSEL, 0, -1);  // everything
    EXPECT_EQ(Selection(), std::make_pair(DWORD{0}, DWORD{21}));

    list_.Append("fifth");
    EXPECT_EQ(Selection(), std::make_pair(DWORD{23}, DWORD{23}));
    EXPECT_EQ(Send(EM_GETLINECOUNT), 5);
}

TEST_F(PaneMessages, EditingMessagesChangeNothing) {
    const std::wstring before = Text(pane_->Handle());
    Send(EM_SETSEL, 0, 5);
    wchar_t replacement[] = L"typed";
    EXPECT_EQ(Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(replacement)), FALSE);
    Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(replacement));
    Send(WM_CHAR, L'x', 1);
    Send(WM_CHAR, VK_BACK, 1);
    Send(WM_CUT);
    Send(WM_CLEAR);
    Send(WM_PASTE);
    EXPECT_EQ(Send(WM_UNDO), FALSE);
    EXPECT_EQ(Send(EM_SETREADONLY, FALSE), FALSE);
    Send(WM_KEYDOWN, VK_DELETE, 1);
    EXPECT_EQ(Text(pane_->Handle()), before);
    ASSERT_EQ(list_.Count(), 4u);
    EXPECT_EQ(list_[0], "first");
    EXPECT_NE(GetWindowLongW(pane_->Handle(), GWL_STYLE) & ES_READONLY, 0);
}

// --- The wheel -------------------------------------------------------------------------------

class WheelLines {
public:
    explicit WheelLines(UINT lines) {
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &saved_, 0);
        SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, lines, nullptr, 0);
    }
    ~WheelLines() { SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, saved_, nullptr, 0); }
    WheelLines(const WheelLines&) = delete;
    WheelLines& operator=(const WheelLines&) = delete;

private:
    UINT saved_ = 3;
};

TEST(PaneWheel, ScrollsByTheSystemsLinesPerNotch) {
    PaneHost host;
    TextList list;
    for (int i = 0; i < 200; ++i) list.Append("line " + std::to_string(i));
    TTextPane& pane = host.Add({0, 0, 200, 200}, list, L"Pane");
    const HWND window = pane.Handle();
    RECT client{};
    GetClientRect(window, &client);
    const LRESULT page = client.bottom / LineHeight(window);  // whole lines in view
    ASSERT_GT(page, 8);
    auto first = [&] { return SendMessageW(window, EM_GETFIRSTVISIBLELINE, 0, 0); };
    auto wheel = [&](int delta) {
        SendMessageW(window, WM_MOUSEWHEEL,
                     MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))),
                     MAKELPARAM(10, 10));
    };
    struct Case {
        const char* name;
        UINT perNotch;
        std::vector<int> deltas;
        LRESULT expected;  // lines scrolled down from the top
    } const cases[] = {
        {"FiveANotch", 5, {-WHEEL_DELTA}, 5},
        {"OneANotchTwice", 1, {-WHEEL_DELTA, -WHEEL_DELTA}, 2},
        {"FineStepsAddUp", 3, {-40, -40, -40, -40}, 4},
        {"BackUpAgain", 4, {-WHEEL_DELTA, -WHEEL_DELTA, WHEEL_DELTA}, 4},
        {"None", 0, {-WHEEL_DELTA}, 0},
        {"AScreenAtATime", WHEEL_PAGESCROLL, {-WHEEL_DELTA}, page},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WheelLines setting(c.perNotch);
        SendMessageW(window, EM_SETSEL, 0, 0);  // caret and view to the top
        ASSERT_EQ(first(), 0);
        for (const int delta : c.deltas) wheel(delta);
        EXPECT_EQ(first(), c.expected);
        wheel(10 * WHEEL_DELTA);  // back to the top, and no fine step left over
        wheel(10 * WHEEL_DELTA);
    }
}

// --- What a list change repaints ---------------------------------------------------------------

class PaneRepaint : public ::testing::Test {
protected:
    void SetUp() override {
        pane_ = &host_.Add({0, 0, 300, 300}, list_, L"Pane");
        for (int i = 0; i < 100; ++i) list_.Append("line " + std::to_string(i));
        window_ = pane_->Handle();
        lineHeight_ = LineHeight(window_);
        PaintAll(host_.Handle());
        GetClientRect(window_, &client_);
    }
    // The region a change left to be painted, once the pane has caught up with it.
    RECT DueAfter() {
        RECT due{};
        EXPECT_TRUE(PumpTimersUntil([&] { return GetUpdateRect(window_, &due, FALSE) != FALSE; }));
        return due;
    }
    int FirstVisible() {
        return static_cast<int>(SendMessageW(window_, EM_GETFIRSTVISIBLELINE, 0, 0));
    }

    PaneHost host_;
    TextList list_;
    TTextPane* pane_ = nullptr;
    HWND window_ = nullptr;
    int lineHeight_ = 0;
    RECT client_{};
};

TEST_F(PaneRepaint, AnAppendScrollsTheViewAndPaintsOnlyTheNewLine) {
    const int before = FirstVisible();
    list_.Append("line 100");
    const RECT due = DueAfter();
    EXPECT_EQ(FirstVisible(), before + 1);
    // The rest of the view was moved up on screen, not painted again.
    EXPECT_GE(due.top, client_.bottom - 2 * lineHeight_);
    EXPECT_EQ(due.bottom, client_.bottom);
}

TEST_F(PaneRepaint, ADeletePaintsFromTheDeletedLineDown) {
    SendMessageW(window_, EM_SETSEL, 0, 0);  // view at the top, lines 0 to the page's end
    PaintAll(host_.Handle());
    list_.Delete(5);
    const RECT due = DueAfter();
    EXPECT_EQ(FirstVisible(), 0);
    EXPECT_EQ(due.top, 5 * lineHeight_);
    EXPECT_EQ(due.bottom, client_.bottom);
}

TEST_F(PaneRepaint, ABurstPaintsAtMostOnceAHalfFrame) {
    // Each change is followed by a pass of the loop, as deliveries are between window events.
    int paints = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {
        list_.Append("burst " + std::to_string(i));
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_PAINT && msg.hwnd == window_) ++paints;
            DispatchMessageW(&msg);
        }
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto halfFrames = elapsed / (FramePacer::kFrame / 2);
    EXPECT_LE(paints, 2 + halfFrames)
        << "over " << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()
        << " ms";
    // And in the end the view and its scroll bar show the last line.
    const int count = static_cast<int>(list_.Count());
    SCROLLINFO v{};
    v.cbSize = sizeof v;
    v.fMask = SIF_ALL;
    EXPECT_TRUE(PumpTimersUntil([&] {
        Pump();
        GetScrollInfo(window_, SB_VERT, &v);
        return v.nMax == count - 1 && v.nPos + static_cast<int>(v.nPage) >= count;
    }));
    EXPECT_EQ(v.nPos, FirstVisible());
}

// ---------------------------------------------------------------------------------------------
// The context menu, read while it is open: the menu runs a loop of its own, which still
// dispatches the timer of a window made for reading it.

struct MenuItem {
    std::wstring text;
    bool grayed = false;
    bool separator = false;
    bool operator==(const MenuItem&) const = default;
};

void PrintTo(const MenuItem& item, std::ostream* os) {
    *os << (item.separator ? "separator" : "item");
    for (const wchar_t c : item.text) *os << ' ' << std::hex << static_cast<unsigned>(c);
    if (item.grayed) *os << " (grayed)";
}

LRESULT CALLBACK MenuReaderWindow(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message != WM_TIMER) return DefWindowProcW(window, message, w, l);
    auto* items =
        reinterpret_cast<std::vector<MenuItem>*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const HWND popup = FindWindowW(L"#32768", nullptr);
    if (popup == nullptr || !IsWindowVisible(popup)) return 0;
    KillTimer(window, w);
    const auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
    for (int i = 0; menu != nullptr && i < GetMenuItemCount(menu); ++i) {
        MenuItem item;
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        item.separator = (state & MF_SEPARATOR) != 0;
        item.grayed = !item.separator && (state & MF_GRAYED) != 0;
        std::wstring text(64, L'\0');
        const int length = GetMenuStringW(menu, static_cast<UINT>(i), text.data(),
                                          static_cast<int>(text.size()), MF_BYPOSITION);
        text.resize(static_cast<std::size_t>(std::max(0, length)));
        item.text = text;
        items->push_back(item);
    }
    EndMenu();
    return 0;
}

// Opens `pane`'s context menu as a right click at its top left would, and reads it.
std::vector<MenuItem> ContextMenuItems(HWND pane) {
    static const ATOM registered = [] {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = &MenuReaderWindow;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"MenuReader";
        return RegisterClassExW(&c);
    }();
    EXPECT_NE(registered, 0);
    std::vector<MenuItem> items;
    const HWND reader = CreateWindowExW(0, L"MenuReader", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(reader, nullptr);
    SetWindowLongPtrW(reader, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&items));
    SetTimer(reader, 1, 20, nullptr);
    POINT at{10, 10};
    ClientToScreen(pane, &at);
    SendMessageW(pane, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(pane), MAKELPARAM(at.x, at.y));
    DestroyWindow(reader);
    return items;
}

TEST(PaneMenu, ReadsInTheWindowsLanguageWithItsShortcutsAfterATab) {
    PaneHost host;
    TextList list;
    list.Append("first");
    list.Append(kSecond);
    TTextPane& pane = host.Add({8, 8, 300, 200}, list, L"Memo1");
    PaintAll(host.Handle());
    // "&Копировать", "Выделить &всё", each with a space before the shortcut's column.
    const MenuItem copy{L"&\x041A\x043E\x043F\x0438\x0440\x043E\x0432\x0430\x0442\x044C \tCtrl+C"};
    const MenuItem selectAll{
        L"\x0412\x044B\x0434\x0435\x043B\x0438\x0442\x044C &\x0432\x0441\x0451 \tCtrl+A"};
    const MenuItem separator{L"", false, true};

    MenuItem grayedCopy = copy;
    grayedCopy.grayed = true;
    EXPECT_EQ(ContextMenuItems(pane.Handle()),
              (std::vector<MenuItem>{grayedCopy, separator, selectAll}))
        << "nothing selected: nothing to copy";

    pane.Model().SelectAll();
    EXPECT_EQ(ContextMenuItems(pane.Handle()), (std::vector<MenuItem>{copy, separator, selectAll}));
}

}  // namespace
}  // namespace vestrel
