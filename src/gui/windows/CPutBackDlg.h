#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "LoadUserInterface.h"

namespace glintwell {

// Put Back's chooser (dialog template IDD_PUTBACK): the kept pictures in a list view of
// thumbnails (each as the writer shows it, from an image list), newest first, each labelled
// with its date and its notes ("first kept, most likely the maker's", "now on the writer").
// The one on the writer is drawn faded and cannot be selected. The newest that can be put
// back starts selected; Put Back (IDOK, or a double click on a picture) ends with the
// selected one, Cancel (the default button, so a stray Enter erases nothing) with none.
class CPutBackDlg {
public:
    // `choices` as the restore offers them (LoadUserInterface::ChooseBackup); they must
    // outlive the dialog.
    explicit CPutBackDlg(const std::vector<BackupChoice>& choices) : m_choices(choices) {}
    ~CPutBackDlg();
    CPutBackDlg(const CPutBackDlg&) = delete;
    CPutBackDlg& operator=(const CPutBackDlg&) = delete;

    // Runs the dialog modally: the index in `choices` of the picture chosen, nothing when
    // cancelled.
    std::optional<std::size_t> DoModal(HWND parent);
    // Makes the dialog without a modal loop of its own (the caller pumps its messages);
    // null on failure. It destroys itself when it ends (IsEnded, Chosen).
    HWND Create(HWND parent);
    bool IsEnded() const { return m_ended; }

    HWND GetSafeHwnd() const { return m_hWnd; }
    HWND List() const;
    // The index in `choices` of the item selected now (or, once ended with Put Back, the one
    // chosen); nothing when none is.
    std::optional<std::size_t> Chosen() const;

private:
    static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
    void OnInitDialog();
    // Refuses a change that would select the item of a picture on the writer.
    bool RefusesChange(const NMLISTVIEW& change) const;
    void UpdatePutBackButton();
    void End(int result);

    const std::vector<BackupChoice>& m_choices;
    HWND m_hWnd = nullptr;
    HIMAGELIST m_images = nullptr;
    bool m_modal = false;
    bool m_ended = false;
    std::optional<std::size_t> m_chosen;
};

} // namespace glintwell
