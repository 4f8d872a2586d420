#pragma once

#include <windows.h>

#include <string>

namespace glintwell {

// The problem report as it will be saved, for the user to read first (dialog template
// IDD_REPORTPREVIEW): the whole text in a read-only edit control, with Save and Cancel.
class CReportPreviewDlg {
public:
    explicit CReportPreviewDlg(std::string text) : m_text(std::move(text)) {}

    // True when the user chose Save.
    bool DoModal(HWND parent);

private:
    static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);

    std::string m_text; // UTF-8, lines ended by line feeds
};

} // namespace glintwell
