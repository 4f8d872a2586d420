/*
 * Wraps the system's standard accessible object of a control in a COM object that answers name and
 * value from callbacks. Describe subclasses the control and hands the callbacks to DescribedProc,
 * which builds a NamedAccessible for each WM_GETOBJECT that asks for the client area. The
 * callbacks sit in a Texts shared by the subclass and the objects handed out, so the objects can
 * outlive the window. The Announce functions send events without any text; a screen reader that
 * wants the new text asks the control again and so reaches the callbacks.
 */
#include "AccessibleControl.h"

#include <commctrl.h>
#include <oleacc.h>

#include <memory>
#include <new>

#include "ProcessText.h"

namespace glintwell {
namespace {

// Together with DescribedProc this number identifies the subclass, so setting and removing it must
// use the same pair.
constexpr UINT_PTR kSubclassId = 0x41434331; // "ACC1"

// The screen readers' "live setting" of an element, as the accessibility property services
// take it, and its "polite" value: spoken when the reader is done with what it says now.
constexpr GUID kLiveSettingProperty = {
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr LONG kLivePolite = 1;

// The accessibility property services and their interface (named here: the import libraries
// of the system disagree about which of them defines these).
constexpr CLSID kAccPropServices = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr IID kIAccPropServices = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};

// The texts of one control; cleared when the control goes, so that an object a screen
// reader still holds asks nothing of a window that is gone.
struct Texts {
    AccessibleControl::Text name;
    AccessibleControl::Text value;
};

// The length is passed along, so a null character inside the text does not cut it short. The
// result is null when memory runs out; otherwise whoever receives it must free it with
// SysFreeString.
BSTR ToBstr(const std::string& text) {
    const std::wstring wide = platform::WideFromProcessText(text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// True for the control itself, not for one of its parts such as a list item. Parts are left to the
// standard object, which knows their names.
bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The standard object, with the name and the value taken from the control's texts.
class NamedAccessible final : public IAccessible {
public:
    // Takes over the caller's reference to the standard object without adding one; the destructor
    // gives it back. The caller must therefore not release it once construction has succeeded.
    NamedAccessible(IAccessible* standard, std::shared_ptr<Texts> texts)
        : standard_(standard), texts_(std::move(texts)) {}
    NamedAccessible(const NamedAccessible&) = delete;
    NamedAccessible& operator=(const NamedAccessible&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr)
            return E_POINTER;
        // These three must lead to this wrapper. Were they passed on, the caller would hold the
        // standard object and read the control's own name and value.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, __uuidof(IAccessible))) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        // The window behind the object, the children and the like: the standard object's.
        return standard_->QueryInterface(riid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    // The count is kept in a local because the member is gone once the object has deleted itself.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = InterlockedDecrement(&references_);
        if (left == 0)
            delete this;
        return left;
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        return standard_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return standard_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return standard_->GetIDsOfNames(riid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                     UINT* argument) override {
        return standard_->Invoke(id, riid, locale, flags, params, result, exception, argument);
    }

    // IAccessible: the name and the value from the texts.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        // The string handed out belongs to the caller. The callback is asked anew on each call, so
        // nothing here has to be updated when the text changes.
        if (name == nullptr)
            return E_POINTER;
        // The second test also covers a control that has been destroyed: WM_NCDESTROY empties the
        // callbacks, and the question then goes to the standard object.
        if (!IsSelf(child) || !texts_->name)
            return standard_->get_accName(child, name);
        *name = ToBstr(texts_->name());
        return *name != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        if (value == nullptr)
            return E_POINTER;
        // Describe may be called without a value callback; the control's standard value then stays
        // in force.
        if (!IsSelf(child) || !texts_->value)
            return standard_->get_accValue(child, value);
        *value = ToBstr(texts_->value());
        return *value != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    // IAccessible: the rest as the standard object has it.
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
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        return standard_->get_accRole(child, role);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return standard_->get_accState(child, state);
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
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return standard_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return standard_->put_accValue(child, value);
    }

private:
    // Private, so that the object can be ended through Release and not by a stray delete or by
    // placing it on the stack.
    ~NamedAccessible() { standard_->Release(); }

    // Holds one counted reference, taken over in the constructor.
    IAccessible* standard_;
    // Shared with the subclass data: clearing the callbacks there is seen here at once, and the
    // struct stays valid for as long as this object lives.
    std::shared_ptr<Texts> texts_;
    // Starts with the creator's reference, which DescribedProc gives up after passing the object
    // on.
    LONG references_ = 1;
};

// The subclass owns the shared_ptr behind data, from a successful Describe until WM_NCDESTROY.
// Messages not answered here go on to the control's own procedure.
LRESULT CALLBACK DescribedProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR data) {
    auto* texts = reinterpret_cast<std::shared_ptr<Texts>*>(data);
    switch (message) {
    case WM_GETOBJECT:
        // OBJID_CLIENT is a negative 32-bit number. Cutting lParam to 32 bits makes the comparison
        // hold in a 64-bit process whether or not the sign was extended.
        if (static_cast<LONG>(lParam) == OBJID_CLIENT) {
            IAccessible* standard = nullptr;
            if (SUCCEEDED(CreateStdAccessibleObject(hWnd, OBJID_CLIENT, __uuidof(IAccessible),
                                                    reinterpret_cast<void**>(&standard))) &&
                standard != nullptr) {
                auto* named = new (std::nothrow) NamedAccessible(standard, *texts);
                // Without a wrapper nobody has taken over the standard object, so it is released
                // here, and the control answers the message as if it had not been described.
                if (named == nullptr) {
                    standard->Release();
                    break;
                }
                // LresultFromObject takes the references it needs for the receiver, so the
                // creator's own reference is dropped right after. Leaving that out would keep the
                // wrapper alive for good.
                const LRESULT result = LresultFromObject(__uuidof(IAccessible), wParam, named);
                named->Release();
                return result;
            }
        }
        break;
    // The last message a window gets, hence the place to undo Describe. The callbacks are emptied
    // before the holder is deleted, because wrappers still held elsewhere keep the same Texts
    // alive and must not call into things that went with the window.
    case WM_NCDESTROY: {
        RemoveWindowSubclass(hWnd, DescribedProc, kSubclassId);
        **texts = Texts{};
        delete texts;
        break;
    }
    default:
        break;
    }
    return DefSubclassProc(hWnd, message, wParam, lParam);
}

} // namespace

// Call it on the thread that made the control, since a window cannot be subclassed from another
// thread.
bool AccessibleControl::Describe(HWND control, Text name, Text value) {
    if (control == nullptr)
        return false;
    // The subclass can carry just one pointer-sized number, so the shared_ptr itself lives on the
    // heap and its address is passed.
    auto* texts = new std::shared_ptr<Texts>(std::make_shared<Texts>());
    (*texts)->name = std::move(name);
    (*texts)->value = std::move(value);
    // If this fails, DescribedProc never sees WM_NCDESTROY for these texts, so they have to be
    // freed here.
    if (!SetWindowSubclass(control, DescribedProc, kSubclassId,
                           reinterpret_cast<DWORD_PTR>(texts))) {
        delete texts;
        return false;
    }
    return true;
}

// COM must be initialized on the calling thread; otherwise the services cannot be created and the
// result is false.
bool AccessibleControl::MakeLiveRegion(HWND control) {
    IAccPropServices* services = nullptr;
    if (FAILED(CoCreateInstance(kAccPropServices, nullptr, CLSCTX_INPROC_SERVER, kIAccPropServices,
                                reinterpret_cast<void**>(&services))) ||
        services == nullptr)
        return false;
    VARIANT polite;
    VariantInit(&polite);
    // A VT_I4 variant owns no memory, so it needs no VariantClear afterwards.
    polite.vt = VT_I4;
    polite.lVal = kLivePolite;
    const HRESULT set = services->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT),
                                              CHILDID_SELF, kLiveSettingProperty, polite);
    services->Release();
    return SUCCEEDED(set);
}

// Change the text that the name callback returns before calling this, because a reader may ask for
// the name as soon as the event arrives.
void AccessibleControl::AnnounceNameChange(HWND control, bool liveRegion) {
    if (control == nullptr)
        return;
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, control, OBJID_CLIENT, CHILDID_SELF);
    // The second event is what prompts speech for a live region; the name change before it lets
    // readers refresh what they remember of the control.
    if (liveRegion)
        NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, control, OBJID_CLIENT, CHILDID_SELF);
}

// As with the name, the value callback must already return the new value.
void AccessibleControl::AnnounceValueChange(HWND control) {
    if (control != nullptr)
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, control, OBJID_CLIENT, CHILDID_SELF);
}

} // namespace glintwell
