#pragma once

#include <windows.h>

#include <commdlg.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace glintwell {

// A file-name field: takes over an existing single-line edit of a dialog, puts a "..."
// browse button into the right end of the edit's rectangle, completes file-system paths
// while the user types (when COM is initialised on the window's thread) and opens the
// common file dialog from the button. The file name is the edit's window text; the control
// does not check it.
//
// The control is a member of its dialog and lives on the dialog's thread.
class CGetFilenameControl {
public:
    CGetFilenameControl();
    virtual ~CGetFilenameControl();
    CGetFilenameControl(const CGetFilenameControl&) = delete;
    CGetFilenameControl& operator=(const CGetFilenameControl&) = delete;

    // Takes over the edit `hEdit` and creates the browse button with the child-window ID
    // `nButtonID`. FALSE when `hEdit` is not a window, when another control already owns it,
    // or when the button window cannot be created.
    BOOL AttachToEdit(HWND hEdit, UINT nButtonID);

    // Runs the file dialog; an accepted file's full path replaces the edit's text.
    virtual void Browse();
    // Places the button at the right end of the edit's rectangle and narrows the edit.
    virtual BOOL CreateBrowseButton(UINT nButtonID);
    // Fills the texts that are still empty from the string table, in a fixed order; FALSE
    // at the first text that cannot be loaded (the later ones stay as they are).
    virtual BOOL LoadDefaultTexts();
    // Sets up the shell's path completion on the edit (when m_bAutoComplete).
    virtual HRESULT InitAutoComplete();

    // The edit has been enabled or disabled: the button follows.
    void OnEnable(BOOL bEnable);

    HWND GetSafeHwnd() const { return m_hWnd; }
    HWND ButtonHwnd() const { return m_hButton; }
    HWND ToolTipHwnd() const { return m_hToolTip; }
    IAutoComplete2* AutoComplete() const { return m_pAutoComplete; }
    std::string GetWindowText() const;
    void SetWindowText(const std::string& text);

    // Texts and options; set them before the control is attached to replace the defaults.
    std::string m_sDialogTitle;
    std::string m_sFilter;
    std::string m_sOKButtonText;
    std::string m_sButtonCaption;
    std::string m_sTooltipText;
    DWORD m_dwDialogFlags = OFN_HIDEREADONLY;
    DWORD m_dwStructSize = 0;
    BOOL m_bVistaDialog = TRUE;
    BOOL m_bAutoComplete = TRUE;
    DWORD m_dwAutoCompleteOptions = ACO_AUTOSUGGEST | ACO_FILTERPREFIXES;

    // The name the file dialog starts with for the edit's text: a folder (a text ending in
    // a backslash) gets "*.*" so that the dialog lists every file in it.
    static std::string InitialFileName(const std::string& editText);
    // The filter list in its "description|pattern|...||" form as pairs.
    static std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter);

protected:
    // The width in device pixels of `text` in the parent's font, or nothing when the parent
    // gives no device context to measure with.
    virtual std::optional<int> MeasureTextWidth(const std::string& text) const;
    // A text of the string table of the program, or nothing when there is none.
    virtual std::optional<std::string> LoadString(UINT id) const;

private:
    static LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    static LRESULT CALLBACK ParentProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    void Detach();
    bool BrowseVista(const std::string& initial);
    void BrowseClassic(const std::string& initial);

    HWND m_hWnd = nullptr;     // the edit
    HWND m_hParent = nullptr;  // the dialog; its notifications from the button come back here
    HWND m_hButton = nullptr;  // the browse button
    HWND m_hToolTip = nullptr; // the button's tooltip
    IAutoComplete2* m_pAutoComplete = nullptr;
    IACList2* m_pACList = nullptr;
};

// Binds the dialog's edit item `nIDC` to `rControl` the first time it runs for the control;
// every later call leaves it alone. No text moves either way. FALSE when the edit was there
// but could not be taken over; an item that does not exist is passed over.
BOOL DDX_GetFilenameControl(HWND hDlg, int nIDC, CGetFilenameControl& rControl, UINT nButtonID);

} // namespace glintwell
