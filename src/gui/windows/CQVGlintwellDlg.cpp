#include "CQVGlintwellDlg.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "AccessibleControl.h"
#include "PrefaultedBuffers.h"
#include "PreviewScale.h"
#include "CPutBackDlg.h"
#include "CReportPreviewDlg.h"
#include "ProblemReport.h"
#include "ProcessText.h"
#include "ProgramVersion.h"
#include "SettingsStore.h"
#include "SplashImage.h"
#include "SystemFiles.h"
#include "SystemParts.h"
#include "UserSettings.h"
#include "WindowTexts.h"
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

// The subclass of the window's controls, for Enter and for the browse button's access key.
constexpr UINT_PTR kEnterSubclassId = 102;

// Posted to the window when "Other colour..." has been chosen from the dropped margin list:
// the colour dialog opens once the list has closed.
constexpr UINT WM_APP_PICKCOLOUR = WM_APP + 2;

// The preview pane, in dialog units: right of the template's controls, the dialog grown to
// hold it; 5:3 like the writer's 800 x 480 screen. Its child-window ID, and the timer that
// lets the field rest before its picture is previewed.
constexpr RECT kPreviewUnits{322, 10, 512, 124};
constexpr int kGrownWidthUnits = 520;
constexpr int kPreviewPaneId = 1100;
constexpr UINT_PTR kPreviewTimerId = 1;

// The box the dialog manager's framework shows when the file-name field cannot be attached.
constexpr char kAttachFailedText[] = "An unsupported operation was attempted.";

// The items of the "Smooth gradients" box, in their order, and their texts.
constexpr DitherMode kDitherItems[] = {DitherMode::kNone, DitherMode::kOrdered,
                                       DitherMode::kDiffuse};
const char* DitherItemText(DitherMode mode) {
    switch (mode) {
    case DitherMode::kOrdered:
        return "Ordered pattern";
    case DitherMode::kDiffuse:
        return "Error diffusion";
    case DitherMode::kNone:
        break;
    }
    return "Off";
}

// What the preview pane is called for screen readers, given what it shows.
std::string PreviewDescription(const FitChoice& choice) {
    std::string text = "Preview: the picture as your writer will show it, ";
    if (choice.mode == FitMode::kFill) {
        text += "filling the screen";
    } else {
        const std::string colour = MarginColourText(choice.margin);
        text += colour == "edge" ? "whole picture on margins from the picture's edge"
                                 : "whole picture on " + colour + " margins";
    }
    if (choice.dither != DitherMode::kNone) {
        text += ", smooth gradients by ";
        text += choice.dither == DitherMode::kOrdered ? "ordered pattern" : "error diffusion";
    }
    return text;
}

std::string PreviewDescription(const std::string& reason) {
    return reason == kPreviewReadingText ? std::string("Preview: reading the picture")
                                         : "Preview: no picture, " + reason;
}

std::string WindowTextOf(HWND window) {
    std::vector<char> text(static_cast<std::size_t>(std::max(GetWindowTextLengthA(window), 0)) + 1,
                           '\0');
    GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    return text.data();
}

// Whether `text` fits on one line of `control`'s width in its font.
bool FitsOnOneLine(HWND control, const std::string& text) {
    RECT client{};
    GetClientRect(control, &client);
    HDC dc = GetDC(control);
    if (dc == nullptr)
        return true;
    HGDIOBJ oldFont =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
    RECT measured{0, 0, 0, 0};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &measured,
              DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
    SelectObject(dc, oldFont);
    ReleaseDC(control, dc);
    return measured.right - measured.left <= client.right - client.left;
}

// The text of a list's selected item; empty when none is.
std::string SelectedItemText(HWND list) {
    const LRESULT index = SendMessageA(list, CB_GETCURSEL, 0, 0);
    if (index < 0)
        return {};
    const LRESULT length = SendMessageA(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0)
        return {};
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text.data()));
    return text.data();
}

// What an item of the margin colour box stands for (its item data).
enum MarginItem : LPARAM { kBlackItem, kWhiteItem, kEdgeItem, kPickedItem, kOtherItem };

COLORREF ColourRef(const MarginColour& colour) {
    return RGB(colour.red, colour.green, colour.blue);
}

MarginColour FromColourRef(COLORREF colour) {
    MarginColour margin;
    margin.red = GetRValue(colour);
    margin.green = GetGValue(colour);
    margin.blue = GetBValue(colour);
    return margin;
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

CQVGlintwellDlg::ColourDialogFunction& CQVGlintwellDlg::ColourDialogHook() {
    static ColourDialogFunction hook = [](HWND owner, COLORREF current) -> std::optional<COLORREF> {
        static COLORREF custom[16] = {}; // the dialog's own colours, kept while the program runs
        CHOOSECOLORW choose{};
        choose.lStructSize = sizeof choose;
        choose.hwndOwner = owner;
        choose.rgbResult = current;
        choose.lpCustColors = custom;
        choose.Flags = CC_RGBINIT | CC_FULLOPEN;
        if (!ChooseColorW(&choose))
            return std::nullopt;
        return choose.rgbResult;
    };
    return hook;
}

CQVGlintwellDlg::SaveDialogFunction& CQVGlintwellDlg::SaveDialogHook() {
    static SaveDialogFunction hook =
        [](HWND owner, const std::string& suggested) -> std::optional<std::string> {
        std::wstring name = platform::WideFromProcessText(suggested);
        std::vector<wchar_t> buffer(std::max<std::size_t>(name.size() + 1, 32768), L'\0');
        std::copy(name.begin(), name.end(), buffer.begin());
        static const wchar_t kFilter[] = L"Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0";
        OPENFILENAMEW save{};
        save.lStructSize = sizeof save;
        save.hwndOwner = owner;
        save.lpstrFilter = kFilter;
        save.lpstrFile = buffer.data();
        save.nMaxFile = static_cast<DWORD>(buffer.size());
        save.lpstrTitle = L"Save Problem Report";
        save.lpstrDefExt = L"txt";
        save.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
        if (!GetSaveFileNameW(&save))
            return std::nullopt;
        return platform::ProcessTextFromWide(buffer.data());
    };
    return hook;
}

CQVGlintwellDlg::ReportPreviewFunction& CQVGlintwellDlg::ReportPreviewHook() {
    static ReportPreviewFunction hook = [](HWND owner, const std::string& text) {
        return CReportPreviewDlg(text).DoModal(owner);
    };
    return hook;
}

CQVGlintwellDlg::PutBackChooserFunction& CQVGlintwellDlg::PutBackChooserHook() {
    static PutBackChooserFunction hook = [](HWND owner, const std::vector<BackupChoice>& choices) {
        return CPutBackDlg(choices).DoModal(owner);
    };
    return hook;
}

CQVGlintwellDlg::CQVGlintwellDlg() : CQVGlintwellDlg(Environment{}) {}

CQVGlintwellDlg::CQVGlintwellDlg(Environment environment)
    : m_environment(std::move(environment)),
      m_hIcon(static_cast<HICON>(LoadImageA(Instance(), MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON,
                                            GetSystemMetrics(SM_CXICON),
                                            GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR))),
      m_hSmallIcon(static_cast<HICON>(LoadImageA(Instance(), MAKEINTRESOURCEA(IDR_MAINFRAME),
                                                 IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                 GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR))),
      m_session(std::make_unique<LoadSession>(
          *this, [this](std::function<void()> task) { PostTask(std::move(task)); }, m_environment,
          SystemParts(m_environment.simulatedWriter.has_value(), m_environment.backupFolder))) {}

CQVGlintwellDlg::~CQVGlintwellDlg() {
    if (m_bModeless && m_hWnd != nullptr && IsWindow(m_hWnd))
        DestroyWindow(m_hWnd);
    // The job's further calls are answered without the window; wait for it to end.
    m_session.reset();
    EndPreview();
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
        if ((wParam & 0xFFF0) == IDM_ABOUTBOX || (wParam & 0xFFF0) == IDM_PUTBACK ||
            (wParam & 0xFFF0) == IDM_SAVEREPORT) {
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
        case IDOK: // Enter where no control takes it
            OnOK();
            return TRUE;
        case IDC_FILENAME:
            if (HIWORD(wParam) == EN_CHANGE)
                OnFileNameChanged();
            return FALSE;
        case IDCANCEL:
            OnCancel();
            return TRUE;
        case IDC_FIT_WHOLE:
        case IDC_FIT_FILL:
            if (HIWORD(wParam) == BN_CLICKED)
                OnFitClicked(LOWORD(wParam) == IDC_FIT_FILL);
            return TRUE;
        case IDC_MARGIN:
            OnMarginNotification(HIWORD(wParam));
            return TRUE;
        case IDC_DITHER:
            if (HIWORD(wParam) == CBN_SELCHANGE)
                OnDitherChosen();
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
    case WM_APP_PICKCOLOUR:
        if (!IsLoadRunning() && MarginItemSelected() == kOtherItem)
            OnMarginChosen();
        return TRUE;
    case WM_TIMER:
        if (wParam != kPreviewTimerId)
            return FALSE;
        RequestPreview();
        return TRUE;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (wParam != kPreviewPaneId || item == nullptr)
            return FALSE;
        DrawPreview(*item);
        return TRUE;
    }
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return TRUE;
    case WM_QUERYENDSESSION:
        // Shutdown or logoff asks: not while the writer's picture is being written.
        SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT,
                          m_shutdownBlock ? m_shutdownBlock->QueryEndSessionAnswer() : TRUE);
        return TRUE;
    case WM_DESTROY:
        // Calls of a job that still runs are answered without the window from now on, and
        // no preview comes any more.
        m_session->Close();
        if (m_shutdownBlock)
            m_shutdownBlock->Release();
        EndPreview();
        for (HWND control : m_enterControls)
            RemoveWindowSubclass(control, EnterProc, kEnterSubclassId);
        m_enterControls.clear();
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
    m_shutdownBlock = std::make_unique<platform::WindowShutdownBlock>(m_hWnd);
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
        char saveReport[256] = {};
        if (LoadStringA(Instance(), IDS_SAVEREPORT, saveReport, sizeof saveReport) > 0)
            AppendMenuA(menu, MF_STRING, IDM_SAVEREPORT, saveReport);
    }

    SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(m_hSmallIcon != nullptr ? m_hSmallIcon : m_hIcon));

    CreatePreviewPane();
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
    // Enter in the field, on a fit button or in a closed list loads (the dialog manager
    // would give them the OK command), and Alt+B browses from any control (the browse
    // button shows only "..."). Files dropped on the window (the field included) fill the
    // field.
    for (HWND control : {m_fileName.GetSafeHwnd(), GetDlgItem(m_hWnd, IDC_FIT_WHOLE),
                         GetDlgItem(m_hWnd, IDC_FIT_FILL), GetDlgItem(m_hWnd, IDC_MARGIN),
                         GetDlgItem(m_hWnd, IDC_DITHER), GetDlgItem(m_hWnd, IDCANCEL),
                         GetDlgItem(m_hWnd, IDC_LOAD), m_fileName.ButtonHwnd()}) {
        if (control != nullptr &&
            SetWindowSubclass(control, EnterProc, kEnterSubclassId,
                              reinterpret_cast<DWORD_PTR>(this)))
            m_enterControls.push_back(control);
    }
    DragAcceptFiles(m_hWnd, TRUE);
    ShowFitChoice();
    RequestPreview();
    if (m_status != nullptr)
        SetWindowTextA(m_status, " ");

    RECT bar = kProgressUnits;
    MapDialogRect(m_hWnd, &bar);
    m_progress = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | PBS_SMOOTH, bar.left, bar.top,
                                 bar.right - bar.left, bar.bottom - bar.top, m_hWnd, nullptr,
                                 Instance(), nullptr);
    DescribeControls();
    UpdateLoadButton();
    // The focus starts in the file-name field, so that Enter loads the picture it names
    // (one opened with the program is in it already); Quit stays first in the tab order.
    if (HWND edit = m_fileName.GetSafeHwnd())
        SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
    return FALSE;
}

LRESULT CALLBACK CQVGlintwellDlg::EnterProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<CQVGlintwellDlg*>(data);
    if (message == WM_SYSCHAR && (wParam == 'b' || wParam == 'B')) {
        self->OnBrowseKey();
        return 0;
    }
    const int id = GetDlgCtrlID(hWnd);
    const bool takesEnter = id == IDC_FILENAME || id == IDC_FIT_WHOLE || id == IDC_FIT_FILL ||
                            id == IDC_MARGIN || id == IDC_DITHER;
    if (!takesEnter || (message != WM_GETDLGCODE && message != WM_KEYDOWN && message != WM_CHAR))
        return DefSubclassProc(hWnd, message, wParam, lParam);
    // A dropped list takes Enter itself: it closes the list on the highlighted item.
    const bool droppedList = (id == IDC_MARGIN || id == IDC_DITHER) &&
                             SendMessageA(hWnd, CB_GETDROPPEDSTATE, 0, 0) != 0;
    switch (message) {
    case WM_GETDLGCODE: {
        // The control takes Enter itself instead of the dialog manager's OK command.
        const LRESULT code = DefSubclassProc(hWnd, message, wParam, lParam);
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg != nullptr && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN &&
            !droppedList)
            return code | DLGC_WANTMESSAGE;
        return code;
    }
    case WM_KEYDOWN:
        if (wParam == VK_RETURN && !droppedList) {
            // Completion and the like see the key first; then Load, as its button does. A
            // held key's repeats (bit 30: the key was already down) start nothing: they would
            // dismiss the result's box and start the next Load, erasing the writer again.
            const LRESULT result = DefSubclassProc(hWnd, message, wParam, lParam);
            if ((static_cast<unsigned long long>(lParam) & (1ull << 30)) == 0)
                self->OnEnter(hWnd);
            return result;
        }
        break;
    case WM_CHAR:
        if ((wParam == '\r' || wParam == '\n') && !droppedList)
            return 0; // no beep from the field or the button
        break;
    default:
        break;
    }
    return DefSubclassProc(hWnd, message, wParam, lParam);
}

void CQVGlintwellDlg::OnBrowseKey() {
    HWND button = m_fileName.ButtonHwnd();
    if (button == nullptr || !IsWindowEnabled(button) || IsLoadRunning())
        return;
    SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), TRUE);
    SendMessageA(button, BM_CLICK, 0, 0);
}

void CQVGlintwellDlg::OnEnter(HWND control) {
    // "Other colour..." highlighted in the closed margin list: Enter chooses it.
    if (control == GetDlgItem(m_hWnd, IDC_MARGIN) && MarginItemSelected() == kOtherItem) {
        OnMarginChosen();
        return;
    }
    OnLoad();
}

LPARAM CQVGlintwellDlg::MarginItemSelected() const {
    HWND box = GetDlgItem(m_hWnd, IDC_MARGIN);
    const LRESULT index = SendMessageA(box, CB_GETCURSEL, 0, 0);
    if (box == nullptr || index < 0)
        return -1;
    return SendMessageA(box, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
}

void CQVGlintwellDlg::DescribeControls() {
    // The field is named by its label, the browse button by what it does (it shows "..."),
    // the lists by their labels with the chosen item as their value, the progress bar by
    // what it shows, in percent.
    const auto fixed = [](const char* name) { return [name] { return std::string(name); }; };
    AccessibleControl::Describe(m_fileName.GetSafeHwnd(), fixed("Selected JPEG File"));
    AccessibleControl::Describe(m_fileName.ButtonHwnd(), fixed("Browse"));
    for (const auto& [id, name] : {std::pair{IDC_MARGIN, "Margins"},
                                   std::pair{IDC_DITHER, "Smooth gradients"}}) {
        HWND list = GetDlgItem(m_hWnd, id);
        AccessibleControl::Describe(list, fixed(name), [list] { return SelectedItemText(list); });
    }
    HWND bar = m_progress;
    AccessibleControl::Describe(bar, fixed("Writing the picture"), [bar] {
        const LRESULT position = SendMessageA(bar, PBM_GETPOS, 0, 0);
        const LRESULT maximum = SendMessageA(bar, PBM_GETRANGE, FALSE, 0);
        const long long percent =
            maximum > 0 ? static_cast<long long>(position) * 100 / maximum : 0;
        return std::to_string(percent) + "%";
    });
    // Each step of a job is spoken as the status line shows it.
    AccessibleControl::MakeLiveRegion(m_status);
}

void CQVGlintwellDlg::DescribePreview(const std::string& description) {
    if (m_previewPane == nullptr || WindowTextOf(m_previewPane) == description)
        return;
    SetWindowTextA(m_previewPane, description.c_str());
    AccessibleControl::AnnounceNameChange(m_previewPane);
}

void CQVGlintwellDlg::CreatePreviewPane() {
    // The dialog grows to the right; the template's controls stay where they are.
    RECT client{0, 0, kGrownWidthUnits, 0};
    MapDialogRect(m_hWnd, &client);
    RECT now{};
    GetClientRect(m_hWnd, &now);
    RECT frame{0, 0, client.right, now.bottom};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_EXSTYLE)));
    SetWindowPos(m_hWnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    RECT pane = kPreviewUnits;
    MapDialogRect(m_hWnd, &pane);
    m_previewPane = CreateWindowExA(
        0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOPREFIX, pane.left, pane.top,
        pane.right - pane.left, pane.bottom - pane.top, m_hWnd,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPreviewPaneId)), Instance(), nullptr);
    // Last in the Z order, out of the tab order: the template's order stays as it is.
    SetWindowPos(m_previewPane, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    m_previewFile = platform::NewPictureFile();
    m_preview = std::make_unique<PreviewMaker>(
        *m_previewFile, [this](std::function<void()> task) { PostTask(std::move(task)); },
        [this](const PreviewPicture& preview) { ShowPreview(preview); });
}

void CQVGlintwellDlg::EndPreview() {
    if (m_hWnd != nullptr)
        KillTimer(m_hWnd, kPreviewTimerId);
    m_previewHold.reset();
    m_preview.reset(); // no preview is shown after this
}

std::uint32_t CQVGlintwellDlg::PreviewPixelFormat() const {
    return m_session->WriterPixelFormat().value_or(kPixelFormat16Bit);
}

SIZE CQVGlintwellDlg::PreviewSize() const {
    return m_previewSize;
}

void CQVGlintwellDlg::OnFileNameChanged() {
    UpdateLoadButton();
    // What the status line says ("Problem report saved as ...") is about what was before.
    if (!IsLoadRunning())
        SetStatusLine(" ");
    if (m_preview == nullptr)
        return;
    // No verdict of the earlier name stays beside the new one, nor arrives while the field
    // rests.
    m_previewPending = true;
    ShowPreviewText(kPreviewReadingText);
    SetTimer(m_hWnd, kPreviewTimerId, static_cast<UINT>(m_environment.previewDelay.count()),
             nullptr);
}

void CQVGlintwellDlg::UpdateLoadButton() {
    if (HWND load = GetDlgItem(m_hWnd, IDC_LOAD))
        EnableWindow(load, !IsLoadRunning() && !IsBlankFileName(m_fileName.GetWindowText()));
}

void CQVGlintwellDlg::RequestPreview() {
    if (m_hWnd != nullptr)
        KillTimer(m_hWnd, kPreviewTimerId);
    m_previewPending = false;
    if (m_preview == nullptr)
        return;
    ShowPreviewText(kPreviewReadingText);
    m_preview->Request(m_session->PictureName(m_fileName.GetWindowText()), PreviewPixelFormat(),
                       m_session->Fit());
}

// --- How the picture is laid on the screen

void CQVGlintwellDlg::ShowFitChoice() {
    const FitChoice& choice = m_session->Fit();
    CheckRadioButton(m_hWnd, IDC_FIT_WHOLE, IDC_FIT_FILL,
                     choice.mode == FitMode::kFill ? IDC_FIT_FILL : IDC_FIT_WHOLE);
    if (HWND dither = GetDlgItem(m_hWnd, IDC_DITHER)) {
        SendMessageA(dither, CB_RESETCONTENT, 0, 0);
        for (const DitherMode mode : kDitherItems) {
            const LRESULT index = SendMessageA(dither, CB_ADDSTRING, 0,
                                               reinterpret_cast<LPARAM>(DitherItemText(mode)));
            SendMessageA(dither, CB_SETITEMDATA, static_cast<WPARAM>(index),
                         static_cast<LPARAM>(mode));
            if (mode == choice.dither)
                SendMessageA(dither, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        }
    }
    HWND box = GetDlgItem(m_hWnd, IDC_MARGIN);
    if (box == nullptr)
        return;
    SendMessageA(box, CB_RESETCONTENT, 0, 0);
    const auto add = [box](const std::string& text, MarginItem item) {
        const LRESULT index =
            SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageA(box, CB_SETITEMDATA, static_cast<WPARAM>(index), item);
        return index;
    };
    const LRESULT black = add("Black", kBlackItem);
    const LRESULT white = add("White", kWhiteItem);
    const LRESULT edge = add("From the picture's edge", kEdgeItem);
    const std::string text = MarginColourText(choice.margin);
    LRESULT current = text == "black"   ? black
                      : text == "white" ? white
                      : text == "edge"  ? edge
                                        : -1;
    // A colour picked earlier stays on offer, by its value, above the next pick.
    if (current < 0)
        current = add(text, kPickedItem);
    add("Other colour...", kOtherItem);
    SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(current), 0);
}

void CQVGlintwellDlg::OnFitClicked(bool fill) {
    FitChoice choice = m_session->Fit();
    choice.mode = fill ? FitMode::kFill : FitMode::kFit;
    if (!(choice == m_session->Fit()))
        ChooseFit(choice);
}

void CQVGlintwellDlg::OnMarginNotification(UINT code) {
    HWND box = GetDlgItem(m_hWnd, IDC_MARGIN);
    switch (code) {
    case CBN_SELCHANGE:
        // Arrowing through the closed list takes each colour as it passes; "Other colour..."
        // waits for Enter, so that passing it opens no dialog.
        if (MarginItemSelected() != kOtherItem)
            OnMarginChosen();
        break;
    case CBN_SELENDOK:
        // Chosen from the dropped list, by a click or Enter: the dialog opens once the list
        // has closed.
        if (SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0) != 0 && MarginItemSelected() == kOtherItem)
            PostMessageA(m_hWnd, WM_APP_PICKCOLOUR, 0, 0);
        break;
    case CBN_KILLFOCUS:
        // Left on "Other colour..." without choosing it: the list shows the colour in use.
        if (MarginItemSelected() == kOtherItem)
            ShowFitChoice();
        break;
    default:
        break;
    }
}

void CQVGlintwellDlg::OnMarginChosen() {
    HWND box = GetDlgItem(m_hWnd, IDC_MARGIN);
    const LRESULT index = SendMessageA(box, CB_GETCURSEL, 0, 0);
    if (index < 0)
        return;
    FitChoice choice = m_session->Fit();
    switch (SendMessageA(box, CB_GETITEMDATA, static_cast<WPARAM>(index), 0)) {
    case kBlackItem:
        choice.margin = MarginColour{};
        break;
    case kWhiteItem:
        choice.margin = FromColourRef(RGB(255, 255, 255));
        break;
    case kEdgeItem:
        choice.margin = MarginColour{};
        choice.margin.from_edge = true;
        break;
    case kOtherItem: {
        const std::optional<COLORREF> picked = ColourDialogHook()(m_hWnd, ColourRef(choice.margin));
        if (!picked) {
            ShowFitChoice(); // cancelled: the colour stays as it was
            return;
        }
        choice.margin = FromColourRef(*picked);
        break;
    }
    default: // the colour picked earlier, already the choice
        return;
    }
    ChooseFit(choice);
}

void CQVGlintwellDlg::OnDitherChosen() {
    HWND box = GetDlgItem(m_hWnd, IDC_DITHER);
    const LRESULT index = SendMessageA(box, CB_GETCURSEL, 0, 0);
    if (index < 0)
        return;
    FitChoice choice = m_session->Fit();
    const LRESULT item = SendMessageA(box, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    for (const DitherMode mode : kDitherItems) {
        if (item == static_cast<LRESULT>(mode))
            choice.dither = mode;
    }
    if (!(choice == m_session->Fit()))
        ChooseFit(choice);
}

void CQVGlintwellDlg::ChooseFit(const FitChoice& choice) {
    m_session->ChooseFit(choice);
    ShowFitChoice();
    RequestPreview();
}

// --- The problem report

void CQVGlintwellDlg::SaveReport() {
    if (IsLoadRunning())
        return;
    // What will be saved is shown first; nothing is asked or saved after Cancel.
    const std::string report = MakeProblemReport("glintwell").text;
    if (!ReportPreviewHook()(m_hWnd, report))
        return;
    const std::string documents = platform::DocumentsFolder();
    const std::string suggested = documents.empty() ? std::string(kProblemReportFileName)
                                                    : documents + "\\" + kProblemReportFileName;
    const std::optional<std::string> path = SaveDialogHook()(m_hWnd, suggested);
    if (!path)
        return;
    // The save dialog has asked before an existing file is replaced.
    const std::string failed = glintwell::SaveProblemReport(*path, report, true);
    if (!failed.empty()) {
        ShowMessageBox(LoadSession::FailureText(
                           "The problem report could not be saved as " + *path + ".", failed),
                       "Save Problem Report", MessageIcon::Error);
        return;
    }
    ShowStatusText("Problem report saved as " + *path);
}

void CQVGlintwellDlg::ShowPreviewText(const std::string& text) {
    m_previewPixels.clear();
    m_previewSize = {0, 0};
    m_previewReason = text;
    DescribePreview(PreviewDescription(text));
    if (m_previewPane != nullptr)
        InvalidateRect(m_previewPane, nullptr, TRUE);
}

void CQVGlintwellDlg::ShowPreview(const PreviewPicture& preview) {
    if (m_previewPane == nullptr || m_previewPending)
        return;
    RECT pane{};
    GetClientRect(m_previewPane, &pane);
    const PreviewPicture scaled =
        ScaleForPane(preview, static_cast<std::uint32_t>(std::max<LONG>(pane.right - 4, 1)),
                     static_cast<std::uint32_t>(std::max<LONG>(pane.bottom - 4, 1)));
    m_previewPixels.clear();
    m_previewSize = {0, 0};
    m_previewReason.clear();
    if (!preview.usable || scaled.width == 0 || scaled.height == 0 ||
        scaled.rgb.size() != std::size_t{scaled.width} * scaled.height * 3) {
        m_previewReason = preview.reason;
    } else {
        m_previewSize = {static_cast<LONG>(scaled.width), static_cast<LONG>(scaled.height)};
        m_previewPixels.resize(std::size_t{scaled.width} * scaled.height * 4);
        for (std::size_t i = 0, n = std::size_t{scaled.width} * scaled.height; i < n; ++i) {
            m_previewPixels[i * 4 + 0] = scaled.rgb[i * 3 + 2];
            m_previewPixels[i * 4 + 1] = scaled.rgb[i * 3 + 1];
            m_previewPixels[i * 4 + 2] = scaled.rgb[i * 3 + 0];
        }
    }
    ++m_previewsShown;
    DescribePreview(m_previewPixels.empty() ? PreviewDescription(m_previewReason)
                                            : PreviewDescription(m_session->Fit()));
    InvalidateRect(m_previewPane, nullptr, TRUE);
}

void CQVGlintwellDlg::DrawPreview(const DRAWITEMSTRUCT& item) const {
    HDC dc = item.hDC;
    RECT rect = item.rcItem;
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    FrameRect(dc, &rect, GetSysColorBrush(COLOR_WINDOWFRAME));
    if (!m_previewPixels.empty()) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = m_previewSize.cx;
        info.bmiHeader.biHeight = -m_previewSize.cy; // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        const int x = rect.left + (rect.right - rect.left - m_previewSize.cx) / 2;
        const int y = rect.top + (rect.bottom - rect.top - m_previewSize.cy) / 2;
        SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(m_previewSize.cx),
                          static_cast<DWORD>(m_previewSize.cy), 0, 0, 0,
                          static_cast<UINT>(m_previewSize.cy), m_previewPixels.data(), &info,
                          DIB_RGB_COLORS);
        return;
    }
    // The reason, wrapped and centred in the pane.
    InflateRect(&rect, -6, -6);
    HGDIOBJ oldFont =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(m_hWnd, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    RECT measured = rect;
    DrawTextA(dc, m_previewReason.c_str(), static_cast<int>(m_previewReason.size()), &measured,
              DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    const int height = measured.bottom - measured.top;
    rect.top += std::max<LONG>(0, (rect.bottom - rect.top - height) / 2);
    DrawTextA(dc, m_previewReason.c_str(), static_cast<int>(m_previewReason.size()), &rect,
              DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, oldFont);
}

void CQVGlintwellDlg::OnDropFiles(HDROP drop) {
    // The name in UTF-16, put in the field in the process's code page without look-alikes.
    if (!IsLoadRunning() && DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
        std::vector<wchar_t> path(length + 1, L'\0');
        if (length > 0 && DragQueryFileW(drop, 0, path.data(), length + 1) == length) {
            m_fileName.SetWindowText(
                platform::ProcessTextFromWide(std::wstring_view(path.data(), length)));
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
    // A backup for the connected writer's type, newest first, after the user's yes.
    if ((nID & 0xFFF0) == IDM_PUTBACK && !IsLoadRunning())
        m_session->StartRestore();
    if ((nID & 0xFFF0) == IDM_SAVEREPORT && !IsLoadRunning())
        SaveReport();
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
    // Enter never ends the program: it loads, as in the field, when Load takes input.
    if (!IsLoadRunning())
        OnLoad();
}

void CQVGlintwellDlg::OnCancel() {
    if (!IsLoadRunning())
        EndDialog(IDCANCEL);
}

// --- The Load command

void CQVGlintwellDlg::OnLoad() {
    // Nothing to load in a blank field (Load is disabled then; Enter does nothing either).
    if (m_bEnded || m_hWnd == nullptr || IsBlankFileName(m_fileName.GetWindowText()))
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

void CQVGlintwellDlg::LoadEnded() {
    // The preview may read pictures again, now in the format of the writer just found.
    m_previewHold.reset();
    RequestPreview();
}

void CQVGlintwellDlg::SetInputEnabled(bool enabled) {
    if (!enabled) {
        m_focusBeforeLoad = GetFocus();
        // The Load opens its picture letting no one else in: the preview keeps off files.
        if (m_preview != nullptr && !m_previewHold)
            m_previewHold.emplace(m_preview->HoldFiles());
    }
    if (HWND quit = GetDlgItem(m_hWnd, IDCANCEL))
        EnableWindow(quit, enabled);
    if (HWND load = GetDlgItem(m_hWnd, IDC_LOAD))
        EnableWindow(load, enabled && !IsBlankFileName(m_fileName.GetWindowText()));
    // The browse button follows the edit.
    if (HWND edit = m_fileName.GetSafeHwnd())
        EnableWindow(edit, enabled);
    for (const int id : {IDC_FIT_WHOLE, IDC_FIT_FILL, IDC_MARGIN, IDC_DITHER}) {
        if (HWND choice = GetDlgItem(m_hWnd, id))
            EnableWindow(choice, enabled);
    }
    if (enabled && m_focusBeforeLoad != nullptr && IsWindow(m_focusBeforeLoad) &&
        IsWindowEnabled(m_focusBeforeLoad))
        SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_focusBeforeLoad), TRUE);
}

void CQVGlintwellDlg::SetWritingPicture(bool writing) {
    if (!m_shutdownBlock)
        return;
    if (writing)
        m_shutdownBlock->Hold();
    else
        m_shutdownBlock->Release();
}

void CQVGlintwellDlg::HideProgress() {
    m_progressAnnounced.reset();
    if (m_progress != nullptr)
        ShowWindow(m_progress, SW_HIDE);
}

void CQVGlintwellDlg::ShowStatusText(const std::string& text) {
    SetStatusLine(text);
}

void CQVGlintwellDlg::SetStatusLine(const std::string& text) {
    if (m_status == nullptr)
        return;
    const bool changed = WindowTextOf(m_status) != text;
    // One line, centred in the line's height, when it fits; wrapped over the height when not.
    const LONG style = GetWindowLongA(m_status, GWL_STYLE);
    const bool oneLine = FitsOnOneLine(m_status, text);
    SetWindowLongA(m_status, GWL_STYLE, oneLine ? style | SS_CENTERIMAGE : style & ~SS_CENTERIMAGE);
    SetWindowTextA(m_status, text.c_str()); // drawn again, in the new style too
    // Screen readers speak each step, and hear the line go quiet when the job has ended.
    if (changed)
        AccessibleControl::AnnounceNameChange(m_status, true);
}

void CQVGlintwellDlg::ShowMessageBox(const std::string& text, const std::string& caption,
                                     MessageIcon icon) {
    MessageBoxHook()(m_hWnd, text, caption,
                     MB_OK | (icon == MessageIcon::Error ? MB_ICONERROR : 0));
}

QuestionAnswer CQVGlintwellDlg::AskQuestion(const std::string& text, const std::string& caption,
                                            bool withCancel, QuestionAnswer defaultAnswer) {
    const UINT defaultButton = defaultAnswer == QuestionAnswer::Yes ? MB_DEFBUTTON1
                               : defaultAnswer == QuestionAnswer::Cancel && withCancel
                                   ? MB_DEFBUTTON3
                                   : MB_DEFBUTTON2;
    const int answer = MessageBoxHook()(m_hWnd, text, caption,
                                        (withCancel ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONQUESTION |
                                            defaultButton);
    if (answer == IDYES)
        return QuestionAnswer::Yes;
    if (answer == IDNO || !withCancel)
        return QuestionAnswer::No;
    return QuestionAnswer::Cancel;
}

std::optional<std::size_t> CQVGlintwellDlg::ChooseBackup(const std::vector<BackupChoice>& choices) {
    return PutBackChooserHook()(m_hWnd, choices);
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
    // The percent is spoken when the bar appears and then at most once a second.
    Clock& clock = m_environment.clock != nullptr ? *m_environment.clock : Clock::System();
    const Clock::TimePoint now = clock.Now();
    if (!m_progressAnnounced || now - *m_progressAnnounced >= std::chrono::seconds(1)) {
        m_progressAnnounced = now;
        AccessibleControl::AnnounceValueChange(m_progress);
    }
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
