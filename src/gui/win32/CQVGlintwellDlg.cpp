#include "CQVGlintwellDlg.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "ProgramVersion.h"
#include "SettingsStore.h"
#include "SystemFiles.h"
#include "UserBackups.h"
#include "UserSettings.h"
#include "resource.h"

namespace glintwell {
namespace {

// The browse button's child-window ID: all bits set, the same as the unnamed label's.
constexpr UINT kBrowseButtonId = 0xFFFFFFFF;

// Where the progress bar goes while the blocks are written, in dialog units: between the
// status line and the buttons.
constexpr RECT kProgressUnits{60, 148, 260, 158};

// Posted to the window for the Load session: run the tasks it has queued.
constexpr UINT WM_APP_RUNTASKS = WM_APP + 1;

// The file-name field's subclass of the window, for Enter.
constexpr UINT_PTR kFieldSubclassId = 102;

// The box the dialog manager's framework shows when the file-name field cannot be attached.
constexpr char kAttachFailedText[] = "An unsupported operation was attempted.";

// What this system gives the Load job.
LoadSession::System SystemParts(bool simulatedWriter) {
    LoadSession::System system;
    system.newBackupFolder = [simulatedWriter](Clock& clock) {
        return platform::NewUserBackupFolder(clock, simulatedWriter);
    };
    system.newLogFile = platform::NewLogFile;
    system.documentsFolder = platform::DocumentsFolder;
    system.versionText = platform::GetProductVersionText();
    system.openUserSettings = platform::NewUserSettings;
    system.newPictureFile = platform::NewPictureFile;
    return system;
}

HINSTANCE Instance() {
    return GetModuleHandleA(nullptr);
}

// Centres a dialog over its owner, or on the screen's work area when it has none, as the
// Windows dialog framework does for dialogs that do not place themselves.
void CenterWindow(HWND window) {
    RECT area{};
    HWND owner = GetWindow(window, GW_OWNER);
    if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) {
        GetWindowRect(owner, &area);
    } else {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
        area = monitor.rcWork;
    }
    RECT rect{};
    GetWindowRect(window, &rect);
    const int x = area.left + (area.right - area.left - (rect.right - rect.left)) / 2;
    const int y = area.top + (area.bottom - area.top - (rect.bottom - rect.top)) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

CQVGlintwellDlg::MessageBoxFunction& CQVGlintwellDlg::MessageBoxHook() {
    static MessageBoxFunction hook = [](HWND owner, const std::string& text,
                                        const std::string& caption, UINT type) {
        return MessageBoxA(owner, text.c_str(), caption.c_str(), type);
    };
    return hook;
}

CQVGlintwellDlg::CQVGlintwellDlg() : CQVGlintwellDlg(Environment{}) {}

CQVGlintwellDlg::CQVGlintwellDlg(Environment environment)
    : m_environment(std::move(environment)),
      m_hIcon(static_cast<HICON>(LoadImageA(Instance(), MAKEINTRESOURCEA(IDR_MAINFRAME),
                                            IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                            GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR))),
      m_hSmallIcon(static_cast<HICON>(LoadImageA(Instance(), MAKEINTRESOURCEA(IDR_MAINFRAME),
                                                 IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                 GetSystemMetrics(SM_CYSMICON),
                                                 LR_DEFAULTCOLOR))),
      m_session(std::make_unique<LoadSession>(
          *this, [this](std::function<void()> task) { PostTask(std::move(task)); },
          m_environment, SystemParts(m_environment.simulatedWriter.has_value()))) {}

CQVGlintwellDlg::~CQVGlintwellDlg() {
    if (m_bModeless && m_hWnd != nullptr && IsWindow(m_hWnd))
        DestroyWindow(m_hWnd);
    // The job's further calls are answered without the window; wait for it to end.
    m_session.reset();
    if (m_hIcon != nullptr)
        DestroyIcon(m_hIcon);
    if (m_hSmallIcon != nullptr)
        DestroyIcon(m_hSmallIcon);
}

INT_PTR CQVGlintwellDlg::DoModal(HWND parent) {
    m_bModeless = false;
    const INT_PTR result = DialogBoxParamA(Instance(), MAKEINTRESOURCEA(IDD_QVGLINTWELL_DIALOG),
                                           parent, DialogProc, reinterpret_cast<LPARAM>(this));
    m_hWnd = nullptr;
    return result;
}

HWND CQVGlintwellDlg::Create(HWND parent) {
    m_bModeless = true;
    return CreateDialogParamA(Instance(), MAKEINTRESOURCEA(IDD_QVGLINTWELL_DIALOG), parent,
                              DialogProc, reinterpret_cast<LPARAM>(this));
}

void CQVGlintwellDlg::EndDialog(INT_PTR result) {
    m_bEnded = true;
    m_nResult = result;
    ::EndDialog(m_hWnd, result);
}

INT_PTR CALLBACK CQVGlintwellDlg::DialogProc(HWND hWnd, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CQVGlintwellDlg*>(lParam);
        SetWindowLongPtrA(hWnd, DWLP_USER, lParam);
        self->m_hWnd = hWnd;
        return self->OnInitDialog();
    }
    auto* self = reinterpret_cast<CQVGlintwellDlg*>(GetWindowLongPtrA(hWnd, DWLP_USER));
    if (self == nullptr)
        return FALSE;
    return self->HandleMessage(message, wParam, lParam);
}

INT_PTR CQVGlintwellDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == IDM_ABOUTBOX || (wParam & 0xFFF0) == IDM_PUTBACK) {
            OnSysCommand(static_cast<UINT>(wParam), lParam);
            return TRUE;
        }
        return FALSE; // Move, Minimise, Close and the rest as usual
    case WM_PAINT:
        return OnPaint();
    case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(OnQueryDragIcon());
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_LOAD:
            if (HIWORD(wParam) == BN_CLICKED)
                OnLoad();
            return TRUE;
        case IDOK:
            OnOK();
            return TRUE;
        case IDCANCEL:
            OnCancel();
            return TRUE;
        default:
            return FALSE;
        }
    case WM_SETCURSOR:
        if (IsLoadRunning() && LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursor(nullptr, IDC_APPSTARTING));
            SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        return FALSE;
    case WM_APP_RUNTASKS:
        RunPostedTasks();
        return TRUE;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return TRUE;
    case WM_DESTROY:
        // Calls of a job that still runs are answered without the window from now on.
        m_session->Close();
        if (m_subclassedField != nullptr) {
            RemoveWindowSubclass(m_subclassedField, FieldProc, kFieldSubclassId);
            m_subclassedField = nullptr;
        }
        return FALSE;
    case WM_NCDESTROY:
        m_hWnd = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

BOOL CQVGlintwellDlg::DoDataExchange() {
    m_status = GetDlgItem(m_hWnd, IDC_STATUS);
    m_instructions = GetDlgItem(m_hWnd, IDC_INSTRUCTIONS);
    return DDX_GetFilenameControl(m_hWnd, IDC_FILENAME, m_fileName, kBrowseButtonId);
}

BOOL CQVGlintwellDlg::OnInitDialog() {
    // The first data exchange binds the controls; when it fails the dialog ends with -1
    // after the error box, and the rest still runs before the window goes.
    if (!DoDataExchange()) {
        MessageBoxHook()(m_hWnd, kAttachFailedText, "Glintwell", MB_OK | MB_ICONEXCLAMATION);
        EndDialog(-1);
    }

    if (HMENU menu = GetSystemMenu(m_hWnd, FALSE)) {
        char about[256] = {};
        if (LoadStringA(Instance(), IDS_ABOUTBOX, about, sizeof about) > 0) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuA(menu, MF_STRING, IDM_ABOUTBOX, about);
        }
        char putBack[256] = {};
        if (LoadStringA(Instance(), IDS_PUTBACK, putBack, sizeof putBack) > 0)
            AppendMenuA(menu, MF_STRING, IDM_PUTBACK, putBack);
    }

    SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(m_hSmallIcon != nullptr ? m_hSmallIcon : m_hIcon));

    CenterWindow(m_hWnd);

    if (!m_environment.titleSuffix.empty()) {
        char title[256] = {};
        GetWindowTextA(m_hWnd, title, sizeof title);
        SetWindowTextA(m_hWnd, (std::string(title) + m_environment.titleSuffix).c_str());
    }

    if (m_instructions != nullptr) {
        const std::string text = std::string("\n\n") +
                                 "Please select a JPEG picture to load in to your writer.\n" +
                                 "This picture will be displayed when your writer is powered on.";
        SetWindowTextA(m_instructions, text.c_str());
    }
    m_fileName.SetWindowText(m_environment.picture ? *m_environment.picture
                                                   : m_session->OpenSettings()->ReadSourceFile());
    // Enter in the field loads; files dropped on the window (the field included) fill it.
    if (HWND edit = m_fileName.GetSafeHwnd()) {
        if (SetWindowSubclass(edit, FieldProc, kFieldSubclassId, reinterpret_cast<DWORD_PTR>(this)))
            m_subclassedField = edit;
    }
    DragAcceptFiles(m_hWnd, TRUE);
    if (m_status != nullptr)
        SetWindowTextA(m_status, " ");

    RECT bar = kProgressUnits;
    MapDialogRect(m_hWnd, &bar);
    m_progress = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | PBS_SMOOTH, bar.left, bar.top,
                                 bar.right - bar.left, bar.bottom - bar.top, m_hWnd, nullptr,
                                 Instance(), nullptr);
    // The focus starts on the first tab stop, Quit, which so becomes the button that Enter
    // presses (Wine's dialog manager makes it the default button only when the focus is
    // moved this way).
    SendMessageA(m_hWnd, WM_NEXTDLGCTL,
                 reinterpret_cast<WPARAM>(GetNextDlgTabItem(m_hWnd, nullptr, FALSE)), TRUE);
    return FALSE;
}

LRESULT CALLBACK CQVGlintwellDlg::FieldProc(HWND hWnd, UINT message, WPARAM wParam,
                                            LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<CQVGlintwellDlg*>(data);
    switch (message) {
    case WM_GETDLGCODE: {
        // The field takes Enter itself instead of the dialog manager's default button.
        const LRESULT code = DefSubclassProc(hWnd, message, wParam, lParam);
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg != nullptr && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
            return code | DLGC_WANTMESSAGE;
        return code;
    }
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            // Completion and the like see the key first; then Load, as its button does.
            const LRESULT result = DefSubclassProc(hWnd, message, wParam, lParam);
            self->OnLoad();
            return result;
        }
        break;
    case WM_CHAR:
        if (wParam == '\r' || wParam == '\n')
            return 0; // no beep from the single-line field
        break;
    default:
        break;
    }
    return DefSubclassProc(hWnd, message, wParam, lParam);
}

void CQVGlintwellDlg::OnDropFiles(HDROP drop) {
    if (!IsLoadRunning() && DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        const UINT length = DragQueryFileA(drop, 0, nullptr, 0);
        std::vector<char> path(length + 1, '\0');
        if (length > 0 && DragQueryFileA(drop, 0, path.data(), length + 1) == length) {
            m_fileName.SetWindowText(std::string(path.data(), length));
            if (HWND edit = m_fileName.GetSafeHwnd())
                SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
        }
    }
    DragFinish(drop);
}

void CQVGlintwellDlg::OnSysCommand(UINT nID, LPARAM) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX && !IsLoadRunning()) {
        CAboutDlg about;
        about.DoModal(m_hWnd);
    }
    // The newest backup for the connected writer's type, after the user's yes.
    if ((nID & 0xFFF0) == IDM_PUTBACK && !IsLoadRunning())
        m_session->StartRestore();
}

BOOL CQVGlintwellDlg::OnPaint() {
    if (!IsIconic(m_hWnd))
        return FALSE; // the dialog's own painting
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    SendMessageA(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(m_hWnd, &rect);
    const int x = (rect.right - rect.left - cxIcon + 1) / 2;
    const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    DrawIcon(dc, x, y, m_hIcon);
    EndPaint(m_hWnd, &paint);
    return TRUE;
}

void CQVGlintwellDlg::OnOK() {
    if (!IsLoadRunning())
        EndDialog(IDOK);
}

void CQVGlintwellDlg::OnCancel() {
    if (!IsLoadRunning())
        EndDialog(IDCANCEL);
}

// --- The Load command

void CQVGlintwellDlg::OnLoad() {
    if (m_bEnded || m_hWnd == nullptr)
        return;
    m_session->Start();
}

void CQVGlintwellDlg::PostTask(std::function<void()> task) {
    {
        const std::lock_guard<std::mutex> lock(m_tasksMutex);
        m_tasks.push_back(std::move(task));
    }
    // The session posts only while the window is open (it is closed at WM_DESTROY).
    PostMessageA(m_hWnd, WM_APP_RUNTASKS, 0, 0);
}

void CQVGlintwellDlg::RunPostedTasks() {
    for (;;) {
        std::function<void()> task;
        {
            const std::lock_guard<std::mutex> lock(m_tasksMutex);
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

void CQVGlintwellDlg::SetInputEnabled(bool enabled) {
    if (!enabled)
        m_focusBeforeLoad = GetFocus();
    for (int id : {IDCANCEL, IDC_LOAD}) {
        if (HWND button = GetDlgItem(m_hWnd, id))
            EnableWindow(button, enabled);
    }
    // The browse button follows the edit.
    if (HWND edit = m_fileName.GetSafeHwnd())
        EnableWindow(edit, enabled);
    if (enabled && m_focusBeforeLoad != nullptr && IsWindow(m_focusBeforeLoad) &&
        IsWindowEnabled(m_focusBeforeLoad))
        SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_focusBeforeLoad), TRUE);
}

void CQVGlintwellDlg::HideProgress() {
    if (m_progress != nullptr)
        ShowWindow(m_progress, SW_HIDE);
}

void CQVGlintwellDlg::ShowStatusText(const std::string& text) {
    if (m_status != nullptr)
        SetWindowTextA(m_status, text.c_str());
}

void CQVGlintwellDlg::ShowMessageBox(const std::string& text, const std::string& caption,
                                     MessageIcon icon) {
    MessageBoxHook()(m_hWnd, text, caption,
                     MB_OK | (icon == MessageIcon::Error ? MB_ICONERROR : 0));
}

bool CQVGlintwellDlg::ConfirmPutBack(const std::string& dateText) {
    return MessageBoxHook()(m_hWnd,
                            "Put back the picture the writer showed before the Load of " +
                                dateText + "?\nThe picture it shows now will be erased.",
                            "Put Back Previous Picture",
                            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

std::string CQVGlintwellDlg::FileNameText() {
    return m_fileName.GetWindowText();
}

void CQVGlintwellDlg::ShowProgress(std::uint32_t blocksWritten, std::uint32_t blocksTotal) {
    if (m_progress == nullptr || blocksTotal == 0)
        return;
    const auto clamp = [](std::uint32_t v) {
        return static_cast<int>(std::min<std::uint32_t>(v, 0x7FFFFFFF));
    };
    SendMessageA(m_progress, PBM_SETRANGE32, 0, clamp(blocksTotal));
    SendMessageA(m_progress, PBM_SETPOS, clamp(std::min(blocksWritten, blocksTotal)), 0);
    ShowWindow(m_progress, SW_SHOWNA);
}

// --- The About box

INT_PTR CAboutDlg::DoModal(HWND parent) {
    return DialogBoxParamA(Instance(), MAKEINTRESOURCEA(IDD_ABOUTBOX), parent, DialogProc, 0);
}

INT_PTR CALLBACK CAboutDlg::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        CenterWindow(hWnd);
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        ::EndDialog(hWnd, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

} // namespace glintwell
