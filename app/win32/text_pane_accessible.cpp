// The pane as screen readers see it. Its accessible object is the system's standard one for a
// window's client area (place, focus, navigation), with what makes it a text: role text, state
// read-only, name the caption over the pane, value the pane's text. The pane also answers the
// edit control's read-only messages (text, lines, selection), which readers that know edit
// controls send directly, and refuses the editing ones, so no client can change a list.
//
// The object answers through the pane's window, never through the pane itself: a client may keep
// it after the pane is gone, and then it reads an empty text.
#include <windows.h>
// clang-format off
#include <ole2.h>
#include <oleacc.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "app/win32/text_pane.h"
#include "monitor/cp1251.h"

namespace vestrel {

namespace {

constexpr std::size_t kCrLf = 2;

// An edit control's answer that packs two offsets into one LRESULT: -1 when either is too large.
LRESULT TwoWords(std::size_t low, std::size_t high) {
    if (low > 0xFFFF || high > 0xFFFF) return -1;
    return static_cast<LRESULT>(MAKELONG(low, high));
}

LRESULT ToResult(std::size_t value) {
    return static_cast<LRESULT>(std::min<std::size_t>(
        value, static_cast<std::size_t>(std::numeric_limits<LRESULT>::max())));
}

// wParam values of -1 ("the current line") arrive as all bits set.
bool IsCurrent(WPARAM w) { return static_cast<int>(w) == -1; }

bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

class TPaneAccessible final : public IAccessible, public IOleWindow {
public:
    TPaneAccessible(HWND window, std::wstring name, IAccessible* standard)
        : window_(window), name_(std::move(name)), standard_(standard) {}
    TPaneAccessible(const TPaneAccessible&) = delete;
    TPaneAccessible& operator=(const TPaneAccessible&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
        } else if (id == __uuidof(IOleWindow)) {
            *out = static_cast<IOleWindow*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // IDispatch: clients of this object call its methods directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IOleWindow: the window this object stands for.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        if (window == nullptr) return E_POINTER;
        *window = window_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IAccessible: what makes the pane a read-only text.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (name == nullptr) return E_POINTER;
        *name = nullptr;
        if (!IsSelf(child)) return E_INVALIDARG;
        *name = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
        return *name != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (!IsSelf(child)) return E_INVALIDARG;
        const auto length = static_cast<UINT>(SendMessageW(window_, WM_GETTEXTLENGTH, 0, 0));
        *value = SysAllocStringLen(nullptr, length);
        if (*value == nullptr) return E_OUTOFMEMORY;
        const auto copied =
            static_cast<UINT>(SendMessageW(window_, WM_GETTEXT, static_cast<WPARAM>(length) + 1,
                                           reinterpret_cast<LPARAM>(*value)));
        if (copied < length) {
            // The text shrank in between (a delete): keep what was copied.
            BSTR shorter = SysAllocStringLen(*value, copied);
            SysFreeString(*value);
            *value = shorter;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (role == nullptr) return E_POINTER;
        VariantInit(role);
        if (!IsSelf(child)) return E_INVALIDARG;
        role->vt = VT_I4;
        role->lVal = ROLE_SYSTEM_TEXT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (state == nullptr) return E_POINTER;
        VariantInit(state);
        if (!IsSelf(child)) return E_INVALIDARG;
        // Focusable, focused, visible or not, as for any window; and read-only.
        VARIANT standard{};
        LONG bits = 0;
        if (SUCCEEDED(standard_->get_accState(child, &standard)) && standard.vt == VT_I4) {
            bits = standard.lVal;
        }
        state->vt = VT_I4;
        state->lVal = bits | STATE_SYSTEM_READONLY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override {
        return DISP_E_MEMBERNOTFOUND;  // read-only
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return DISP_E_MEMBERNOTFOUND; }

    // The rest as for any window's client area.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return standard_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        return standard_->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        return standard_->get_accChild(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        return standard_->get_accDescription(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override {
        return standard_->get_accHelp(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
        return standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override {
        return standard_->get_accKeyboardShortcut(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
        return standard_->get_accFocus(child);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return standard_->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* text) override {
        return standard_->get_accDefaultAction(child, text);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        return standard_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        return standard_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        return standard_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
        return standard_->accHitTest(x, y, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return standard_->accDoDefaultAction(child);
    }

private:
    ~TPaneAccessible() { standard_->Release(); }

    HWND window_;
    std::wstring name_;
    IAccessible* standard_;  // owned: one reference
    std::atomic<ULONG> references_{1};
};

}  // namespace

std::size_t TTextPane::EditOffset(TextPosition at) const {
    // The model counts one character between lines; the edit control counts CR and LF.
    at = model_.Clamp(at);
    return model_.OffsetOf(at) + at.line * (kCrLf - 1);
}

TextPosition TTextPane::EditPosition(std::size_t offset) const {
    const std::size_t count = model_.LineCount();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t length = model_.Line(i).size();
        if (offset <= length) return TextPosition{i, offset};
        if (offset < length + kCrLf || i + 1 == count) return TextPosition{i, length};
        offset -= length + kCrLf;
    }
    return TextPosition{};
}

std::size_t TTextPane::EditLength() const {
    const std::size_t count = model_.LineCount();
    return count == 0 ? 0 : EditOffset(model_.End());
}

std::wstring TTextPane::LineText(std::size_t line) const {
    std::wstring text;
    for (const char c : model_.Line(line)) {
        text.push_back(static_cast<wchar_t>(cp1251::Visible(static_cast<unsigned char>(c))));
    }
    return text;
}

LRESULT TTextPane::AccessibleObject(WPARAM w, LPARAM l) {
    if (static_cast<LONG>(static_cast<DWORD>(l)) != OBJID_CLIENT) {
        return DefWindowProcW(window_, WM_GETOBJECT, w, l);
    }
    // mingw's IID_IAccessible symbol resolves to a thunk, not the interface's id.
    IAccessible* standard = nullptr;
    if (FAILED(CreateStdAccessibleObject(window_, OBJID_CLIENT, __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&standard))) ||
        standard == nullptr) {
        return DefWindowProcW(window_, WM_GETOBJECT, w, l);
    }
    // Owns itself, as COM objects do: the last Release deletes it.
    IAccessible* object = new TPaneAccessible(window_, name_, standard);
    const LRESULT answer = LresultFromObject(__uuidof(IAccessible), w, object);
    object->Release();  // the answer holds its own reference
    return answer;
}

LRESULT TTextPane::EditMessage(UINT message, WPARAM w, LPARAM l, bool& handled) {
    handled = true;
    switch (message) {
        case WM_GETTEXTLENGTH:
            return ToResult(EditLength());
        case WM_GETTEXT: {
            auto* out = reinterpret_cast<wchar_t*>(l);
            if (w == 0 || out == nullptr) return 0;
            const std::size_t room = w - 1;
            std::size_t written = 0;
            for (std::size_t i = 0; i < model_.LineCount() && written < room; ++i) {
                if (i > 0) {
                    for (const wchar_t c : {L'\r', L'\n'}) {
                        if (written < room) out[written++] = c;
                    }
                }
                for (const char c : model_.Line(i)) {
                    if (written == room) break;
                    out[written++] =
                        static_cast<wchar_t>(cp1251::Visible(static_cast<unsigned char>(c)));
                }
            }
            out[written] = L'\0';
            return ToResult(written);
        }
        case EM_GETSEL: {
            const std::size_t start = EditOffset(model_.SelectionStart());
            const std::size_t end = EditOffset(model_.SelectionEnd());
            if (auto* p = reinterpret_cast<DWORD*>(w)) *p = static_cast<DWORD>(start);
            if (auto* p = reinterpret_cast<DWORD*>(l)) *p = static_cast<DWORD>(end);
            return TwoWords(start, end);
        }
        case EM_SETSEL: {
            // Selecting is what a user of the pane may do too; the caret goes to the end given.
            CatchUpView();
            const int from = static_cast<int>(w);
            const int to = static_cast<int>(l);
            if (from == -1) {
                model_.Select(model_.Caret(), model_.Caret());
            } else {
                const TextPosition end =
                    to == -1 ? model_.End() : EditPosition(static_cast<std::size_t>(to));
                model_.Select(EditPosition(static_cast<std::size_t>(from)), end);
            }
            AfterMove();
            return 0;
        }
        case EM_GETLINECOUNT:
            return ToResult(std::max<std::size_t>(1, model_.LineCount()));
        case EM_LINEINDEX: {
            const std::size_t line = IsCurrent(w) ? model_.Caret().line : w;
            if (line == 0 && model_.LineCount() == 0) return 0;
            if (line >= model_.LineCount()) return -1;
            return ToResult(EditOffset({line, 0}));
        }
        case EM_LINELENGTH: {
            if (model_.LineCount() == 0) return 0;
            if (IsCurrent(w)) {
                // The characters of the selection's lines that are not selected.
                const TextPosition start = model_.SelectionStart();
                const TextPosition end = model_.SelectionEnd();
                return ToResult(start.column + model_.Line(end.line).size() - end.column);
            }
            return ToResult(model_.Line(EditPosition(w).line).size());
        }
        case EM_LINEFROMCHAR:
            if (IsCurrent(w)) return ToResult(model_.SelectionStart().line);
            return ToResult(EditPosition(w).line);
        case EM_GETLINE: {
            auto* out = reinterpret_cast<wchar_t*>(l);
            if (out == nullptr || w >= model_.LineCount()) return 0;
            WORD room = 0;
            std::memcpy(&room, out, sizeof room);  // the buffer's first word is its size
            const std::wstring text = LineText(w);
            const std::size_t n = std::min<std::size_t>(room, text.size());
            std::copy_n(text.data(), n, out);  // without a terminating zero, as edit controls
            return ToResult(n);
        }
        case EM_GETFIRSTVISIBLELINE:
            CatchUpView();
            return ToResult(view_.Top());
        case EM_POSFROMCHAR: {
            CatchUpView();
            const TextPosition at = EditPosition(w);
            const PaneModel::Width x = model_.LineCount() == 0 ? 0 : model_.XOf(at);
            const auto row =
                static_cast<PaneModel::Width>(at.line) - static_cast<PaneModel::Width>(view_.Top());
            const auto left = static_cast<short>(std::clamp<PaneModel::Width>(
                x - view_.Left() + margin_, std::numeric_limits<short>::min(),
                std::numeric_limits<short>::max()));
            const auto top = static_cast<short>(
                std::clamp<PaneModel::Width>(row * lineHeight_, std::numeric_limits<short>::min(),
                                             std::numeric_limits<short>::max()));
            return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(left), static_cast<WORD>(top)));
        }
        case EM_CHARFROMPOS: {
            CatchUpView();
            const TextPosition at =
                PositionAtPoint(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
            return TwoWords(EditOffset(at), at.line);
        }
        case EM_GETRECT:
            if (auto* rect = reinterpret_cast<RECT*>(l)) {
                GetClientRect(window_, rect);
                rect->left += margin_;
                rect->right -= margin_;
            }
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font_);
        case EM_GETMODIFY:
        case EM_CANUNDO:
            return FALSE;
        case WM_COPY:
            Copy();
            return 0;
        // Typing and editing are refused, from the keyboard and from other programs alike: the
        // user never changes a list.
        case WM_SETTEXT:
        case EM_SETREADONLY:
        case EM_UNDO:
        case WM_UNDO:
            return FALSE;
        case WM_CHAR:
        case WM_PASTE:
        case WM_CUT:
        case WM_CLEAR:
        case EM_REPLACESEL:
        case EM_SETHANDLE:
        case EM_SETMODIFY:
        case EM_SETLIMITTEXT:
            return 0;
        default:
            break;
    }
    handled = false;
    return 0;
}

}  // namespace vestrel
