// Measures the running vestrel.exe's main window from outside, as a per-monitor aware program
// sees it, and checks it against the layout at the resolution given on the command line: the
// client area and every pane's edges are the 96-dpi ones times dpi/96, half up; each caption
// stands at its scaled place, as high as scaled and as wide as its text in the 8-point font at
// that resolution; each pane's frame leaves room for scroll bars of that resolution's size; the
// window declares per-monitor awareness. Prints what it measured; exit code 0 when all holds, 1
// when something differs, 2 when there is no window to measure. Closes the window at the end.
// With --move-to, the window is then told that it moved to a monitor of that resolution, and
// the layout at that resolution is checked likewise; so are the captions' pixels as the window
// holds them once the program has painted: inside each caption exactly the caption drawn afresh
// in the new font, and where the captions stood before, outside every part, nothing but the
// window's background (no pixel of the old text left).
// Usage: window_geometry.exe <dpi> [--move-to <dpi>]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/form_layout.h"
#include "app/win32/wide_text.h"

namespace {

// Written out here rather than taken from the program, so that a wrong rounding there shows.
int Expected(int length, int dpi) { return (length * dpi + 48) / 96; }

template <class F>
F Function(const char* name) {
    return reinterpret_cast<F>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

int failures = 0;

void Check(bool holds, const char* what, long actual, long expected) {
    std::printf("%-40s %6ld  expected %6ld%s\n", what, actual, expected, holds ? "" : "  FAILED");
    if (!holds) ++failures;
}

void CheckEqual(const char* what, long actual, long expected) {
    Check(actual == expected, what, actual, expected);
}

// The captions' font: "MS Sans Serif" 8 pt at `dpi`.
HFONT CaptionFont(int dpi) {
    return CreateFontW(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
}

struct Child {
    HWND window;
    std::wstring className;
    std::wstring text;
    RECT rect;  // in the main window's client coordinates
    RECT client;
};

// The window's parts in the order they were made.
std::vector<Child> Children(HWND form) {
    std::vector<Child> children;
    EnumChildWindows(
        form,
        [](HWND window, LPARAM l) -> BOOL {
            auto& list = *reinterpret_cast<std::vector<Child>*>(l);
            Child child{window, std::wstring(64, L'\0'), std::wstring(256, L'\0'), {}, {}};
            child.className.resize(
                static_cast<std::size_t>(GetClassNameW(window, child.className.data(), 64)));
            child.text.resize(
                static_cast<std::size_t>(GetWindowTextW(window, child.text.data(), 256)));
            GetWindowRect(window, &child.rect);
            MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&child.rect), 2);
            GetClientRect(window, &child.client);
            list.push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

// The captions' rectangles, in the layout's order, in the window's client coordinates.
std::vector<RECT> CaptionRects(const std::vector<Child>& children) {
    std::vector<RECT> rects;
    for (const auto& place : vestrel::layout::kLabels) {
        RECT r{};
        for (const Child& child : children) {
            if (child.text == vestrel::Wide(place.text)) r = child.rect;
        }
        rects.push_back(r);
    }
    return rects;
}

// 32-bit pixels, top-down, of a width × height picture.
struct Picture {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;  // 0x00RRGGBB as the bitmap holds them
    COLORREF At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)] &
               0xFFFFFF;
    }
};

// What `draw` paints on a memory bitmap of width × height, read back.
template <class Draw>
Picture Render(int width, int height, Draw draw) {
    Picture picture{
        width, height,
        std::vector<COLORREF>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    draw(memory);
    SelectObject(memory, old);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), picture.pixels.data(), &info,
              DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

// The window's client area as it is drawn now: read through the window's own device context,
// the pixels the program has painted (old ones it left included), whatever lies over it.
Picture ScreenOf(HWND form) {
    RECT client{};
    GetClientRect(form, &client);
    return Render(client.right, client.bottom, [&](HDC memory) {
        const HDC screen = GetDC(form);
        BitBlt(memory, 0, 0, client.right, client.bottom, screen, 0, 0, SRCCOPY);
        ReleaseDC(form, screen);
    });
}

// The client area once the program has painted: the same picture twice, a tenth of a second apart.
Picture SettledScreenOf(HWND form) {
    Picture last = ScreenOf(form);
    for (int i = 0; i < 50; ++i) {
        Sleep(100);
        Picture now = ScreenOf(form);
        if (now.pixels == last.pixels) return now;
        last = std::move(now);
    }
    return last;
}

// After the move to `dpi`: each caption as drawn against the caption drawn afresh as a
// static control draws it (the window's background, the text in the new font from its left
// edge), and the captions' places before the move (`before`), where no part stands now, against
// the background alone.
void CheckCaptionPixels(HWND form, int dpi, const std::vector<RECT>& before) {
    const Picture screen = SettledScreenOf(form);
    const std::vector<Child> children = Children(form);
    const std::vector<RECT> after = CaptionRects(children);
    const COLORREF background = GetSysColor(COLOR_BTNFACE);
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    // GetDIBits' order (blue lowest) for a COLORREF (red lowest).
    const auto asPixel = [](COLORREF c) {
        return static_cast<COLORREF>(GetBValue(c) | (GetGValue(c) << 8) | (GetRValue(c) << 16));
    };
    const HFONT font = CaptionFont(dpi);
    for (std::size_t i = 0; i < after.size(); ++i) {
        const auto& place = vestrel::layout::kLabels[i];
        const std::wstring text = vestrel::Wide(place.text);
        const RECT& r = after[i];
        const int width = r.right - r.left, height = r.bottom - r.top;
        const Picture fresh = Render(width, height, [&](HDC memory) {
            RECT all{0, 0, width, height};
            const HBRUSH brush = CreateSolidBrush(background);
            FillRect(memory, &all, brush);
            DeleteObject(brush);
            const HGDIOBJ old = SelectObject(memory, font);
            SetTextColor(memory, ink);
            SetBkColor(memory, background);
            DrawTextW(memory, text.c_str(), static_cast<int>(text.size()), &all,
                      DT_LEFT | DT_EXPANDTABS | DT_NOPREFIX);
            SelectObject(memory, old);
        });
        long differing = 0, inked = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int sx = r.left + x, sy = r.top + y;
                const bool inside = sx >= 0 && sy >= 0 && sx < screen.width && sy < screen.height;
                if (!inside || screen.At(sx, sy) != fresh.At(x, y)) ++differing;
                if (fresh.At(x, y) != asPixel(background)) ++inked;
            }
        }
        const std::string name = place.name;
        Check(inked > 0, (name + " drawn afresh has text").c_str(), inked, 1);
        CheckEqual((name + " pixels unlike a fresh caption").c_str(), differing, 0);

        // Where the caption stood: the background, wherever no part of the window is now.
        long left = 0;
        const RECT& old = before[i];
        for (int y = old.top; y < old.bottom; ++y) {
            for (int x = old.left; x < old.right; ++x) {
                if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) continue;
                bool covered = false;
                for (const Child& child : children) {
                    const POINT p{x, y};
                    if (PtInRect(&child.rect, p)) covered = true;
                }
                if (!covered && screen.At(x, y) != asPixel(background)) ++left;
            }
        }
        CheckEqual((name + " old place: pixels not background").c_str(), left, 0);
    }
    DeleteObject(font);
}

using MetricsForDpi = int(WINAPI*)(int, UINT);

// The window's client area and parts against the layout at `dpi`; frames and scroll bars are the
// system's at `metricsDpi`, the resolution the window is really drawn at.
void CheckLayout(HWND form, int dpi, int metricsDpi, MetricsForDpi metricsForDpi) {
    RECT client{};
    GetClientRect(form, &client);
    CheckEqual("client width", client.right, Expected(vestrel::layout::kClientWidth, dpi));
    CheckEqual("client height", client.bottom, Expected(vestrel::layout::kClientHeight, dpi));

    const std::vector<Child> children = Children(form);

    // Panes in the order they were made, which is the tab order.
    std::vector<const Child*> panes;
    for (const Child& child : children) {
        if (child.className == L"TMemo") panes.push_back(&child);
    }
    CheckEqual("panes", static_cast<long>(panes.size()),
               static_cast<long>(vestrel::layout::kPanes.size()));
    const int edge = metricsForDpi(SM_CXEDGE, static_cast<UINT>(metricsDpi));
    const int edgeY = metricsForDpi(SM_CYEDGE, static_cast<UINT>(metricsDpi));
    const int bar = metricsForDpi(SM_CXVSCROLL, static_cast<UINT>(metricsDpi));
    const int barY = metricsForDpi(SM_CYHSCROLL, static_cast<UINT>(metricsDpi));
    for (std::size_t i = 0; i < panes.size() && i < vestrel::layout::kPanes.size(); ++i) {
        const auto& place = vestrel::layout::kPanes[i];
        const RECT& r = panes[i]->rect;
        const std::string name = place.name;
        CheckEqual((name + " left").c_str(), r.left, Expected(place.rect.left, dpi));
        CheckEqual((name + " top").c_str(), r.top, Expected(place.rect.top, dpi));
        CheckEqual((name + " right").c_str(), r.right,
                   Expected(place.rect.left + place.rect.width, dpi));
        CheckEqual((name + " bottom").c_str(), r.bottom,
                   Expected(place.rect.top + place.rect.height, dpi));
        // The sunken border and a scroll bar, each of this resolution's size.
        CheckEqual((name + " frame beside the text").c_str(),
                   (r.right - r.left) - panes[i]->client.right, 2 * edge + bar);
        CheckEqual((name + " frame under the text").c_str(),
                   (r.bottom - r.top) - panes[i]->client.bottom, 2 * edgeY + barY);
    }

    const HFONT font = CaptionFont(dpi);
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    for (const auto& place : vestrel::layout::kLabels) {
        const std::wstring text = vestrel::Wide(place.text);
        const Child* label = nullptr;
        for (const Child& child : children) {
            if (child.text == text) label = &child;
        }
        const std::string name = place.name;
        if (label == nullptr) {
            std::printf("%s: not found  FAILED\n", place.name);
            ++failures;
            continue;
        }
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        const RECT& r = label->rect;
        CheckEqual((name + " left").c_str(), r.left, Expected(place.left, dpi));
        CheckEqual((name + " top").c_str(), r.top, Expected(place.top, dpi));
        CheckEqual((name + " height").c_str(), r.bottom - r.top, Expected(place.height, dpi));
        // The text's width in the scaled font and the static control's few pixels beside it.
        CheckEqual((name + " width").c_str(), r.right - r.left, size.cx + Expected(4, dpi));
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: window_geometry <dpi> [--move-to <dpi>]\n");
        return 2;
    }
    const int dpi = std::atoi(argv[1]);
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    using ForWindow = UINT(WINAPI*)(HWND);
    using WindowContext = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
    using ContextAwareness = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
    const auto setContext = Function<SetContext>("SetProcessDpiAwarenessContext");
    const auto forWindow = Function<ForWindow>("GetDpiForWindow");
    const auto windowContext = Function<WindowContext>("GetWindowDpiAwarenessContext");
    const auto contextAwareness = Function<ContextAwareness>("GetAwarenessFromDpiAwarenessContext");
    const auto metricsForDpi = Function<MetricsForDpi>("GetSystemMetricsForDpi");
    if (!setContext || !forWindow || !windowContext || !contextAwareness || !metricsForDpi) {
        std::fprintf(stderr, "no per-monitor resolution functions here\n");
        return 2;
    }
    // Physical pixels, whatever the program declares.
    setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    HWND form = nullptr;
    for (int i = 0; i < 300 && form == nullptr; ++i) {
        form = FindWindowW(L"TForm1", nullptr);
        if (form == nullptr) Sleep(100);
    }
    if (form == nullptr) {
        std::fprintf(stderr, "no main window\n");
        return 2;
    }

    CheckEqual("window resolution (dpi)", static_cast<long>(forWindow(form)), dpi);
    CheckEqual("window awareness (2: per monitor)",
               static_cast<long>(contextAwareness(windowContext(form))),
               DPI_AWARENESS_PER_MONITOR_AWARE);

    CheckLayout(form, dpi, dpi, metricsForDpi);

    if (argc == 4 && std::string(argv[2]) == "--move-to") {
        // As when the window is dragged to a monitor of another resolution: the system's message
        // with the new resolution and the outer rectangle it suggests, here one whose client
        // area is the layout's at the new resolution inside the window's present frame. The
        // rectangle lives in the program's memory, as the system's would.
        const int to = std::atoi(argv[3]);
        std::printf("--- moved to a monitor of %d dpi\n", to);
        RECT outer{};
        GetWindowRect(form, &outer);
        RECT client{};
        GetClientRect(form, &client);
        RECT suggested{outer.left, outer.top,
                       outer.right + Expected(vestrel::layout::kClientWidth, to) - client.right,
                       outer.bottom + Expected(vestrel::layout::kClientHeight, to) - client.bottom};
        DWORD pid = 0;
        GetWindowThreadProcessId(form, &pid);
        const HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
        void* remote = process ? VirtualAllocEx(process, nullptr, sizeof suggested,
                                                MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)
                               : nullptr;
        if (remote == nullptr ||
            !WriteProcessMemory(process, remote, &suggested, sizeof suggested, nullptr)) {
            std::fprintf(stderr, "the rectangle cannot be put in the program's memory\n");
            return 2;
        }
        // The captions as they stand and show before the move.
        const std::vector<RECT> captionsBefore = CaptionRects(Children(form));
        SettledScreenOf(form);
        SendMessageW(form, WM_DPICHANGED, MAKEWPARAM(to, to), reinterpret_cast<LPARAM>(remote));
        RECT now{};
        GetWindowRect(form, &now);
        CheckEqual("window left as suggested", now.left, suggested.left);
        CheckEqual("window top as suggested", now.top, suggested.top);
        CheckEqual("window width as suggested", now.right - now.left,
                   suggested.right - suggested.left);
        CheckEqual("window height as suggested", now.bottom - now.top,
                   suggested.bottom - suggested.top);
        CheckLayout(form, to, dpi, metricsForDpi);
        CheckCaptionPixels(form, to, captionsBefore);
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
        CloseHandle(process);
    }

    PostMessageW(form, WM_CLOSE, 0, 0);
    return failures == 0 ? 0 : 1;
}
