/*
 * Turns a dialog's plain edit into a file-name field by subclassing two windows: the edit, to pass
 * its enabled state on to the button and notice its destruction, and the parent, to catch the
 * button's clicks. Attaching loads the texts first, because the button is measured from its
 * caption, then sets up completion and creates the button. A click runs Browse, which tries the
 * COM file dialog and falls back to GetOpenFileNameW; either one writes an accepted path into the
 * edit. Both window procedures reach the control through its stored address, so the destructor
 * takes out the hooks that are still in place.
 */
#include "CGetFilenameControl.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlguid.h>
#include <shlobj.h>

#include <vector>

#include "ProcessText.h"
#include "resource.h"

namespace glintwell {
namespace {

// Marks an edit that a control has taken over, so that a second control cannot.
constexpr char kOwnerProperty[] = "Glintwell.FilenameControl";
// Windows identifies a subclass by procedure and ID together, so removal must pass the same pair
// as SetWindowSubclass did.
constexpr UINT_PTR kEditSubclassId = 1;

// The dialogs' texts and names pass in UTF-16, converted from and to the process's code
// page without look-alike characters, so a chosen name is the file's own or names none.
std::wstring Widen(const std::string& text) {
    return platform::WideFromProcessText(text);
}

std::string Narrow(const wchar_t* text) {
    return platform::ProcessTextFromWide(text);
}

// The old-style dialog's hook: labels the OK button once the dialog is set up.
UINT_PTR CALLBACK ClassicHook(HWND hChild, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Stores the label's address in the hook's window for the later notification. It points to
        // a local of BrowseClassic, which stays alive because GetOpenFileNameW returns only after
        // the dialog has closed.
        SetWindowLongPtrW(hChild, GWLP_USERDATA,
                          reinterpret_cast<const OPENFILENAMEW*>(lParam)->lCustData);
    } else if (message == WM_NOTIFY &&
               reinterpret_cast<const NMHDR*>(lParam)->code == CDN_INITDONE) {
        const auto* label = reinterpret_cast<const std::wstring*>(
            GetWindowLongPtrW(hChild, GWLP_USERDATA));
        // With OFN_EXPLORER the hook gets a child of the file dialog, so the OK button is reached
        // through the parent. An empty label leaves the system's own text.
        if (label != nullptr && !label->empty())
            SendMessageW(GetParent(hChild), CDM_SETCONTROLTEXT, IDOK,
                         reinterpret_cast<LPARAM>(label->c_str()));
    }
    return 0;
}

} // namespace

CGetFilenameControl::CGetFilenameControl() = default;

// The dialog may have destroyed its child windows already, hence the IsWindow tests. The COM
// pointers are released here even when InitAutoComplete stopped halfway.
CGetFilenameControl::~CGetFilenameControl() {
    if (m_pACList != nullptr)
        m_pACList->Release();
    if (m_pAutoComplete != nullptr)
        m_pAutoComplete->Release();
    if (m_hToolTip != nullptr && IsWindow(m_hToolTip))
        DestroyWindow(m_hToolTip);
    if (m_hButton != nullptr && IsWindow(m_hButton))
        DestroyWindow(m_hButton);
    Detach();
}

// Each handle is already null if its window's WM_NCDESTROY came first; clearing both makes a
// second call do nothing.
void CGetFilenameControl::Detach() {
    if (m_hWnd != nullptr && IsWindow(m_hWnd)) {
        RemoveWindowSubclass(m_hWnd, EditProc, kEditSubclassId);
        RemovePropA(m_hWnd, kOwnerProperty);
    }
    if (m_hParent != nullptr && IsWindow(m_hParent))
        RemoveWindowSubclass(m_hParent, ParentProc, reinterpret_cast<UINT_PTR>(this));
    m_hWnd = nullptr;
    m_hParent = nullptr;
}

BOOL CGetFilenameControl::AttachToEdit(HWND hEdit, UINT nButtonID) {
    if (!IsWindow(hEdit))
        return FALSE;
    // The property lives on the window itself, so it also reveals an owner that this object knows
    // nothing about. Without the test a second SetWindowSubclass with the same ID would replace
    // the first control's data.
    if (GetPropA(hEdit, kOwnerProperty) != nullptr)
        return FALSE;
    if (!SetWindowSubclass(hEdit, EditProc, kEditSubclassId, reinterpret_cast<DWORD_PTR>(this)))
        return FALSE;
    SetPropA(hEdit, kOwnerProperty, reinterpret_cast<HANDLE>(this));
    m_hWnd = hEdit;
    m_hParent = GetParent(hEdit);
    // The button's clicks come to the dialog; they are handed back to this control.
    if (m_hParent != nullptr)
        SetWindowSubclass(m_hParent, ParentProc, reinterpret_cast<UINT_PTR>(this),
                          reinterpret_cast<DWORD_PTR>(this));
    LoadDefaultTexts();
    InitAutoComplete(); // without it the edit simply offers no suggestions
    return CreateBrowseButton(nButtonID);
}

std::optional<std::string> CGetFilenameControl::LoadString(UINT id) const {
    char text[1024];
    const int n = ::LoadStringA(GetModuleHandleA(nullptr), id, text, sizeof text);
    // Zero stands for a missing text as well as an empty one. A text that is too long arrives cut
    // to 1023 characters, as the buffer also holds the terminator.
    if (n <= 0)
        return std::nullopt;
    return std::string(text, static_cast<std::size_t>(n));
}

// A text that was set beforehand is skipped and its resource is not even looked up. If the
// tooltip's text were missing, for example, the OK label and caption would be filled, while an
// empty title and filter would stay empty.
BOOL CGetFilenameControl::LoadDefaultTexts() {
    const std::pair<std::string*, UINT> texts[] = {
        {&m_sOKButtonText, IDS_OK_BUTTON_TEXT}, {&m_sButtonCaption, IDS_BUTTON_CAPTION},
        {&m_sTooltipText, IDS_BROWSE_TOOLTIP},  {&m_sDialogTitle, IDS_DIALOG_TITLE},
        {&m_sFilter, IDS_DIALOG_FILTER},
    };
    for (const auto& [text, id] : texts) {
        if (!text->empty())
            continue;
        std::optional<std::string> loaded = LoadString(id);
        if (!loaded)
            return FALSE;
        *text = std::move(*loaded);
    }
    return TRUE;
}

// The options go in before Init connects the shell's completion object to the edit and to the list
// of file-system names. An early return leaves the pointers made so far for the destructor.
HRESULT CGetFilenameControl::InitAutoComplete() {
    if (!m_bAutoComplete)
        return S_OK;
    HRESULT hr = CoCreateInstance(CLSID_AutoComplete, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IAutoComplete2, reinterpret_cast<void**>(&m_pAutoComplete));
    if (FAILED(hr))
        return hr;
    hr = CoCreateInstance(CLSID_ACListISF, nullptr, CLSCTX_INPROC_SERVER, IID_IACList2,
                          reinterpret_cast<void**>(&m_pACList));
    if (FAILED(hr))
        return hr;
    hr = m_pACList->SetOptions(ACLO_FILESYSONLY);
    if (FAILED(hr))
        return hr;
    hr = m_pAutoComplete->SetOptions(m_dwAutoCompleteOptions);
    if (FAILED(hr))
        return hr;
    return m_pAutoComplete->Init(m_hWnd, m_pACList, nullptr, nullptr);
}

std::optional<int> CGetFilenameControl::MeasureTextWidth(const std::string& text) const {
    HDC dc = GetDC(m_hParent);
    if (dc == nullptr)
        return std::nullopt;
    const auto font = reinterpret_cast<HFONT>(SendMessageA(m_hParent, WM_GETFONT, 0, 0));
    // Without a font set on the parent, the context's default font is measured and nothing has to
    // be put back.
    HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // The extent comes in logical units. Converting two corners and subtracting them gives the
    // width in pixels, whatever the origin of the mapping is.
    POINT points[2] = {{0, 0}, {size.cx, size.cy}};
    LPtoDP(dc, points, 2);
    if (previous != nullptr)
        SelectObject(dc, previous);
    ReleaseDC(m_hParent, dc);
    return static_cast<int>(points[1].x - points[0].x);
}

BOOL CGetFilenameControl::CreateBrowseButton(UINT nButtonID) {
    RECT edit{};
    GetWindowRect(m_hWnd, &edit);
    // Child windows are placed in the parent's client coordinates, while GetWindowRect gives
    // screen coordinates.
    MapWindowPoints(HWND_DESKTOP, m_hParent, reinterpret_cast<POINT*>(&edit), 2);

    int width = 0;
    const std::optional<int> spaces = MeasureTextWidth("    ");
    // Four spaces serve as the margin around the caption. If either measurement fails, the width
    // becomes eight tenths of the edit's height, such as 16 for a height of 20.
    const std::optional<int> caption = spaces ? MeasureTextWidth(m_sButtonCaption) : std::nullopt;
    if (spaces && caption)
        width = *spaces + *caption;
    else
        width = 8 * (edit.bottom - edit.top) / 10;
    const RECT button{edit.right - width, edit.top, edit.right, edit.bottom};

    // The edit gives up the button's width and one pixel more as a gap. An edit from 100 to 300
    // with a button 30 wide leaves the button at 270 to 300 and the edit 169 wide.
    SetWindowPos(m_hWnd, nullptr, 0, 0, button.left - edit.left - 1, edit.bottom - edit.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);

    DWORD style = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON;
    // WM_ENABLE reports only later changes, so an edit that is disabled already must be matched
    // here.
    if (!IsWindowEnabled(m_hWnd))
        style |= WS_DISABLED;
    m_hButton = CreateWindowExA(0, "BUTTON", m_sButtonCaption.c_str(), style, button.left,
                                button.top, button.right - button.left, button.bottom - button.top,
                                m_hParent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nButtonID)),
                                GetModuleHandleA(nullptr), nullptr);
    if (m_hButton == nullptr)
        return FALSE;
    // Right behind the edit in the z-order, so it follows the edit in the tab order.
    SetWindowPos(m_hButton, m_hWnd, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SendMessageA(m_hButton, WM_SETFONT, SendMessageA(m_hParent, WM_GETFONT, 0, 0), TRUE);

    // The tooltip watches the button's own mouse messages.
    if (!m_sTooltipText.empty()) {
        m_hToolTip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hButton,
                                     nullptr, GetModuleHandleA(nullptr), nullptr);
        if (m_hToolTip != nullptr) {
            TOOLINFOA tool{};
            // This size leaves out the structure's last field, so version 5 of the common controls
            // accepts it as well as version 6.
            tool.cbSize = TTTOOLINFOA_V2_SIZE;
            // The tool is a whole window, so uId holds the button's handle instead of a number,
            // and the tooltip subclasses the button to see its mouse messages.
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = m_hButton;
            tool.uId = reinterpret_cast<UINT_PTR>(m_hButton);
            tool.lpszText = m_sTooltipText.data();
            SendMessageA(m_hToolTip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
            SendMessageA(m_hToolTip, TTM_ACTIVATE, TRUE, 0);
        }
    }
    return TRUE;
}

void CGetFilenameControl::OnEnable(BOOL bEnable) {
    if (m_hButton != nullptr)
        EnableWindow(m_hButton, bEnable);
}

std::string CGetFilenameControl::GetWindowText() const {
    if (m_hWnd == nullptr)
        return {};
    const int length = GetWindowTextLengthA(m_hWnd);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int n = ::GetWindowTextA(m_hWnd, text.data(), length + 1);
    // The length asked for beforehand can be larger than the text really is, so the string is cut
    // to the count that was copied, which also drops the terminator.
    text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return text;
}

void CGetFilenameControl::SetWindowText(const std::string& text) {
    if (m_hWnd != nullptr)
        ::SetWindowTextA(m_hWnd, text.c_str());
}

// "C:\Pics\" becomes "C:\Pics\*.*", while "C:\Pics" stays as it is and is taken as a file name.
std::string CGetFilenameControl::InitialFileName(const std::string& editText) {
    if (!editText.empty() && editText.back() == '\\')
        return editText + "*.*";
    return editText;
}

// "A|*.a||" gives the parts "A" and "*.a"; the search then starts at the last bar, finds an empty
// part and stops. A description left without a pattern is dropped, so "A|*.a|B" also gives one
// pair.
std::vector<std::pair<std::string, std::string>>
CGetFilenameControl::ParseFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < filter.size()) {
        const std::size_t bar = filter.find('|', start);
        const std::size_t end = bar == std::string::npos ? filter.size() : bar;
        if (end == start)
            break; // "||" ends the list
        parts.push_back(filter.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        entries.emplace_back(parts[i], parts[i + 1]);
    return entries;
}

void CGetFilenameControl::Browse() {
    const std::string initial = InitialFileName(GetWindowText());
    // BrowseVista returns false only if its dialog could not be created. A cancelled dialog counts
    // as handled; otherwise the user would get a second one after cancelling the first.
    if (m_bVistaDialog && BrowseVista(initial))
        return;
    BrowseClassic(initial);
}

bool CGetFilenameControl::BrowseVista(const std::string& initial) {
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog))))
        return false; // no COM on this thread: the old-style dialog serves
    DWORD options = 0;
    dialog->GetOptions(&options);
    // Adds to the dialog's default options instead of replacing them. FOS_FORCEFILESYSTEM limits
    // the choice to items that have the file-system path read below.
    dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST);

    const auto entries = ParseFilter(m_sFilter);
    std::vector<std::wstring> texts;
    for (const auto& [name, pattern] : entries) {
        texts.push_back(Widen(name));
        texts.push_back(Widen(pattern));
    }
    // The specs point into the strings of `texts`, so they are built only after that vector has
    // stopped growing; a reallocation could move the characters.
    std::vector<COMDLG_FILTERSPEC> specs;
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2)
        specs.push_back({texts[i].c_str(), texts[i + 1].c_str()});
    if (!specs.empty())
        dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    if (!m_sDialogTitle.empty())
        dialog->SetTitle(Widen(m_sDialogTitle).c_str());
    dialog->SetOkButtonLabel(Widen(m_sOKButtonText).c_str());

    // The starting folder and name come from the edit's text.
    const std::size_t slash = initial.find_last_of("\\/");
    std::string name = initial;
    if (slash != std::string::npos) {
        // "C:\Pics\*.*" splits into the folder "C:\Pics\" and the name "*.*". If the folder cannot
        // be resolved, the dialog picks its own and still gets the name.
        name = initial.substr(slash + 1);
        IShellItem* folder = nullptr;
        if (SUCCEEDED(SHCreateItemFromParsingName(Widen(initial.substr(0, slash + 1)).c_str(),
                                                  nullptr, IID_IShellItem,
                                                  reinterpret_cast<void**>(&folder)))) {
            dialog->SetFolder(folder);
            folder->Release();
        }
    }
    dialog->SetFileName(Widen(name).c_str());

    // Show also fails when the user cancels, and the edit then keeps its text.
    if (SUCCEEDED(dialog->Show(m_hParent))) {
        IShellItem* chosen = nullptr;
        if (SUCCEEDED(dialog->GetResult(&chosen))) {
            PWSTR path = nullptr;
            if (SUCCEEDED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
                SetWindowText(Narrow(path));
                // GetDisplayName hands over memory that the caller must free with the COM
                // allocator.
                CoTaskMemFree(path);
            }
            chosen->Release();
        }
    }
    dialog->Release();
    return true;
}

void CGetFilenameControl::BrowseClassic(const std::string& initial) {
    std::wstring filter = Widen(m_sFilter);
    for (wchar_t& c : filter) {
        if (c == L'|')
            c = L'\0';
    }
    // The dialog's list must end in two null characters. This one and the string's own terminator
    // provide them even for a filter without the closing "||".
    filter.push_back(L'\0');
    std::vector<wchar_t> file(MAX_PATH * 4, L'\0');
    // At most 1039 of the 1040 characters are filled, and copy() writes no terminator, so the zero
    // left at the end closes the name.
    Widen(initial).copy(file.data(), file.size() - 1);
    const std::wstring title = Widen(m_sDialogTitle);
    const std::wstring okLabel = Widen(m_sOKButtonText);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = m_dwStructSize != 0 ? m_dwStructSize : sizeof ofn;
    ofn.hwndOwner = m_hParent;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    // m_dwDialogFlags counts only for this dialog. A hooked dialog can be resized only with
    // OFN_ENABLESIZING.
    ofn.Flags = m_dwDialogFlags | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING;
    ofn.lpfnHook = ClassicHook;
    ofn.lCustData = reinterpret_cast<LPARAM>(&okLabel);
    if (GetOpenFileNameW(&ofn))
        SetWindowText(Narrow(file.data()));
}

LRESULT CALLBACK CGetFilenameControl::EditProc(HWND hWnd, UINT message, WPARAM wParam,
                                               LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<CGetFilenameControl*>(data);
    if (message == WM_ENABLE) {
        // The edit handles its own change first; then the button takes the same state.
        const LRESULT result = DefSubclassProc(hWnd, message, wParam, lParam);
        self->OnEnable(static_cast<BOOL>(wParam));
        return result;
    }
    if (message == WM_NCDESTROY) {
        // The hook must be gone before the window is. With the handle cleared, GetWindowText
        // returns an empty text and SetWindowText does nothing.
        RemoveWindowSubclass(hWnd, EditProc, kEditSubclassId);
        RemovePropA(hWnd, kOwnerProperty);
        self->m_hWnd = nullptr;
    }
    return DefSubclassProc(hWnd, message, wParam, lParam);
}

// The subclass ID is the control's address, so several controls can hook the same dialog. A click
// on another control's button fails the handle test and passes on down the chain.
LRESULT CALLBACK CGetFilenameControl::ParentProc(HWND hWnd, UINT message, WPARAM wParam,
                                                 LPARAM lParam, UINT_PTR id, DWORD_PTR data) {
    auto* self = reinterpret_cast<CGetFilenameControl*>(data);
    if (message == WM_COMMAND && self->m_hButton != nullptr &&
        reinterpret_cast<HWND>(lParam) == self->m_hButton && HIWORD(wParam) == BN_CLICKED) {
        self->Browse(); // virtual: a derived control browses its own way
        return 0;
    }
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(hWnd, ParentProc, id);
        self->m_hParent = nullptr;
    }
    return DefSubclassProc(hWnd, message, wParam, lParam);
}

BOOL DDX_GetFilenameControl(HWND hDlg, int nIDC, CGetFilenameControl& rControl, UINT nButtonID) {
    // A repeated call must stop here: AttachToEdit would find the edit owned and return FALSE,
    // although the binding is in order.
    if (rControl.GetSafeHwnd() != nullptr)
        return TRUE;
    HWND edit = GetDlgItem(hDlg, nIDC);
    if (edit == nullptr)
        return TRUE;
    return rControl.AttachToEdit(edit, nButtonID);
}

} // namespace glintwell
