#include "CReportPreviewDlg.h"

#include "ProcessText.h"
#include "resource.h"

namespace glintwell {
namespace {

// The edit control ends its lines with CR LF.
std::wstring EditText(const std::string& text) {
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 32);
    for (const char c : text) {
        if (c == '\n' && (crlf.empty() || crlf.back() != '\r'))
            crlf += '\r';
        crlf += c;
    }
    return platform::WideFromProcessText(crlf);
}

} // namespace

bool CReportPreviewDlg::DoModal(HWND parent) {
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_REPORTPREVIEW), parent,
                           DialogProc, reinterpret_cast<LPARAM>(this)) == IDOK;
}

INT_PTR CALLBACK CReportPreviewDlg::DialogProc(HWND hWnd, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* self = reinterpret_cast<const CReportPreviewDlg*>(lParam);
        HWND edit = GetDlgItem(hWnd, IDC_REPORT_TEXT);
        SendMessageW(edit, EM_SETLIMITTEXT, 0, 0); // no limit but memory's
        SetWindowTextW(edit, EditText(self->m_text).c_str());
        // The focus on Save, not in the text with all of it selected.
        SetFocus(GetDlgItem(hWnd, IDOK));
        return FALSE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(hWnd, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

} // namespace glintwell
