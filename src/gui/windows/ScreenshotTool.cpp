// glintwell-screenshots.exe: opens the window against a simulated writer (type 19) and saves
// PNG screenshots of the main window, the About box, Put Back's chooser (three pictures kept
// of the picture, as each fit makes it), a Load under way and its result box,
// taken from the screen and encoded with the Windows Imaging Component. For the
// documentation (scripts/screenshots-windows.sh); not installed.
//   glintwell-screenshots.exe OUT-FOLDER PICTURE.jpg
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <wincodec.h>

#include <chrono>
#include <functional>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "BackupThumbnail.h"
#include "CPutBackDlg.h"
#include "CQVGlintwellDlg.h"
#include "PreviewPicture.h"
#include "PreviewScale.h"
#include "SplashImage.h"
#include "SystemFiles.h"
#include "SimulatedWriter.h"
#include "UsbTransport.h"
#include "resource.h"

namespace {

using glintwell::CQVGlintwellDlg;

// Now gives the system's real time while SleepFor returns at once, so a wait made through this
// clock costs no time in the simulated Load.
class NoWaitClock final : public glintwell::Clock {
public:
    TimePoint Now() override { return Clock::System().Now(); }
    void SleepFor(std::chrono::milliseconds) override {}
};

std::string g_folder;
HWND g_dialog = nullptr;
// Set by Capture when a PNG cannot be written and read once at the end of Shoot, so one failure
// leaves the remaining screenshots to be tried and still makes the exit code 1.
bool g_failed = false;

// Expects 24-bit blue-green-red pixels, top row first, with rows padded to a multiple of four
// bytes as Capture makes them. The calls are chained with &&, so the first failure skips the rest
// and leaves the later pointers null. COM must already be initialised on the calling thread.
bool SavePng(const std::string& path, int width, int height, const std::vector<BYTE>& bgr) {
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    const std::wstring wide(path.begin(), path.end());
    // SetPixelFormat may write back a different format that the encoder prefers. The comparison in
    // the chain turns that into a failure, since the pixels would otherwise be read in the wrong
    // layout.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    const bool ok =
        SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromFilename(wide.c_str(), GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) &&
        SUCCEEDED(frame->Initialize(nullptr)) && SUCCEEDED(frame->SetSize(width, height)) &&
        SUCCEEDED(frame->SetPixelFormat(&format)) && format == GUID_WICPixelFormat24bppBGR &&
        SUCCEEDED(frame->WritePixels(height, ((width * 3 + 3) & ~3),
                                     static_cast<UINT>(bgr.size()),
                                     const_cast<BYTE*>(bgr.data()))) &&
        SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    // Released in the reverse order of their making; those the chain never reached are still null.
    for (IUnknown* object : std::initializer_list<IUnknown*>{frame, encoder, stream, factory}) {
        if (object != nullptr)
            object->Release();
    }
    return ok;
}

// Saves what the screen shows in `rect` as `name` in the output folder.
void Capture(RECT rect, const char* name) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // This copies the screen itself, so the windows must be visible and painted beforehand;
    // callers run Repaint first.
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
    // before its pixels are read.
    SelectObject(memory, old);
    BITMAPINFO info{};
    // The negative height asks for the top row first, the order WritePixels takes; a positive one
    // would turn the picture upside down.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Rows of a 24-bit bitmap end on a four-byte boundary: a width of 401 needs 1203 bytes and
    // takes 1204. SavePng computes its stride with the same expression, and the two must stay
    // equal.
    std::vector<BYTE> pixels(static_cast<std::size_t>((width * 3 + 3) & ~3) * height);
    GetDIBits(memory, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    const std::string path = g_folder + "\\" + name;
    if (SavePng(path, width, height, pixels)) {
        std::printf("Wrote %s\n", path.c_str());
    } else {
        std::fprintf(stderr, "Could not write %s\n", path.c_str());
        g_failed = true;
    }
}

// RDW_UPDATENOW has the painting done before the call returns, so a Capture right after it does
// not find stale contents.
void Repaint(HWND window) {
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// The smallest rectangle holding both windows, widened by 8 pixels on each side: spans of 100 to
// 500 and 450 to 700 give 92 to 708.
RECT Around(HWND a, HWND b) {
    RECT ra, rb, both;
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    UnionRect(&both, &ra, &rb);
    InflateRect(&both, 8, 8);
    return both;
}

// Work for the window's thread, sent or posted to a helper window.
constexpr UINT WM_SHOOT_ABOUT = WM_APP + 60;
constexpr UINT WM_SHOOT_LOADING = WM_APP + 61;
constexpr UINT WM_SHOOT_RESULT = WM_APP + 62;

// Runs on the window's thread. The About box and the result box block their callers in modal loops
// of their own, but those loops still dispatch messages posted to the helper, which is how a box
// gets captured and closed while its caller waits.
LRESULT CALLBACK HelperProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SHOOT_ABOUT:
    case WM_SHOOT_RESULT: {
        // GetLastActivePopup returns the window it was given when that window has no active popup,
        // hence the comparison below.
        HWND popup = GetLastActivePopup(g_dialog);
        if (popup == g_dialog) { // not made yet: look again after what is waiting
            PostMessageA(hWnd, message, wParam, lParam);
            return 0;
        }
        ShowWindow(popup, SW_SHOW); // the modal loop shows it only once it is idle
        Repaint(g_dialog);
        Repaint(popup);
        Capture(Around(g_dialog, popup),
                message == WM_SHOOT_ABOUT ? "screenshot-windows-about.png"
                                          : "screenshot-windows-success.png");
        // Closing the box lets the blocked call return: the WM_SYSCOMMAND sent in Shoot, or
        // MessageBoxA in the hook.
        EndDialog(popup, IDOK);
        return 0;
    }
    case WM_SHOOT_LOADING: {
        Repaint(g_dialog);
        RECT rect;
        GetWindowRect(g_dialog, &rect);
        Capture(rect, "screenshot-windows-loading.png");
        return 0;
    }
    default:
        return DefWindowProcA(hWnd, message, wParam, lParam);
    }
}

HWND g_helper = nullptr;

// Takes the picture of the Load half-way through its block writes.
class ShootingDlg : public CQVGlintwellDlg {
public:
    using CQVGlintwellDlg::CQVGlintwellDlg;
    // The base class goes first, so the bar already has the new value when the picture is taken.
    void ShowProgress(std::uint32_t written, std::uint32_t total) override {
        CQVGlintwellDlg::ShowProgress(written, total);
        // Whole-number division: 9 blocks give 4. The send to a window of the same thread returns
        // after the capture, so the bar cannot move on meanwhile.
        if (written == total / 2)
            SendMessageA(g_helper, WM_SHOOT_LOADING, 0, 0); // runs on the window's thread
    }
};

// Handles messages until `done` is true or 2400 rounds have passed, at most about two minutes of
// waiting at 50 ms each. Running out is not reported, so callers simply go on. `done` is asked
// twice in a full round, which matters when it counts its own calls.
void Pump(HWND dialog, const std::function<bool()>& done) {
    for (int i = 0; i < 2400 && !done(); ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessageA(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        if (!done())
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}

// Three pictures kept of `picture`, newest first, as a writer taking 16-bit pixels shows
// each: filled, on white, on black (the first one kept, now on the writer again).
std::vector<glintwell::BackupChoice> ScreenshotChoices(const std::string& picture) {
    using namespace glintwell;
    struct Kept {
        const char* date;
        FitChoice fit;
        bool first;
        bool onWriter;
    };
    FitChoice fill;
    fill.mode = FitMode::kFill;
    FitChoice white;
    white.margin = {false, 255, 255, 255};
    const Kept kept[] = {{"2026-12-18 09:14:02", fill, false, false},
                         {"2026-12-17 17:40:51", white, false, false},
                         {"2026-12-16 16:01:06", FitChoice{}, true, true}};
    std::vector<BackupChoice> choices;
    // One file object serves the three previews, which are made one after the other.
    const std::unique_ptr<PictureFile> file = platform::NewPictureFile();
    for (const Kept& k : kept) {
        BackupChoice choice;
        // Text for the chooser's entry; nothing is written under this name here.
        choice.path = std::string("type-19_") + k.date + ".bin";
        choice.dateText = k.date;
        choice.first = k.first;
        choice.onWriter = k.onWriter;
        // The preview is made with this entry's own fit first and then scaled down to the
        // thumbnail's size.
        choice.thumbnail = ScaleForPane(
            MakePreviewPicture(*file, picture, kPixelFormat16Bit, BufferAllocator::Default(), k.fit),
            kThumbnailWidth, kThumbnailHeight);
        choices.push_back(std::move(choice));
    }
    return choices;
}

} // namespace

// Kept apart from main so that the dialog, a local of Shoot, is destroyed before CoUninitialize
// runs.
int Shoot(const CQVGlintwellDlg::Environment& environment, const char* picture);

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: glintwell-screenshots OUT-FOLDER PICTURE.jpg\n");
        return 2;
    }
    g_folder = argv[1];
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS |
                                                       ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSA wc{};
    wc.lpfnWndProc = HelperProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "GlintwellScreenshots";
    RegisterClassA(&wc);
    // A message-only window is never visible, so it cannot appear in a screenshot, yet it receives
    // sent and posted messages.
    g_helper = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               wc.hInstance, nullptr);

    glintwell::SimulatedWriter writer(19);
    glintwell::UsbTransport transport(writer);
    NoWaitClock clock;
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    CQVGlintwellDlg::Environment environment;
    // The environment holds plain pointers to the transport and the clock, which live in main and
    // so outlast the dialog made in Shoot.
    environment.transport = &transport;
    environment.clock = &clock;
    // Replaces the default place of the log, the user's Documents folder.
    environment.logFolder = temp;
    environment.titleSuffix = " (simulated writer)";
    environment.simulatedWriter = 19;

    const int status = Shoot(environment, argv[2]);
    CoUninitialize(); // after the window and its shell objects have gone
    return status;
}

int Shoot(const CQVGlintwellDlg::Environment& environment, const char* picture) {
    ShootingDlg dialog(environment);
    g_dialog = dialog.Create();
    if (g_dialog == nullptr)
        return 1;
    // Changing the field starts a preview after its delay, so messages must be pumped before the
    // picture shows. A picture that cannot be previewed keeps the size at 0 x 0, and the wait then
    // runs out.
    dialog.FileName().SetWindowText(picture);
    // The preview of the picture in its pane, then the window settled on the screen.
    Pump(g_dialog, [&] { return dialog.PreviewSize().cx > 0; });
    // Pump calls the counter twice a round, so the eleventh call, at the start of the sixth round,
    // ends it: five waits of up to 50 ms.
    int rounds = 0;
    Pump(g_dialog, [&] { return ++rounds > 10; });

    Repaint(g_dialog);
    RECT main;
    GetWindowRect(g_dialog, &main);
    Capture(main, "screenshot-windows-main.png");

    // Posted before the send below, which does not return until the About box has closed; the
    // box's own loop delivers the message.
    PostMessageA(g_helper, WM_SHOOT_ABOUT, 0, 0);
    SendMessageA(g_dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0); // returns when it has closed

    {
        const std::vector<glintwell::BackupChoice> choices = ScreenshotChoices(picture);
        glintwell::CPutBackDlg chooser(choices);
        HWND shown = chooser.Create(g_dialog);
        if (shown == nullptr)
            return 1;
        ShowWindow(shown, SW_SHOW);
        int settled = 0;
        Pump(shown, [&] { return ++settled > 10; });
        Repaint(shown);
        RECT rect;
        GetWindowRect(shown, &rect);
        Capture(rect, "screenshot-windows-putback.png");
    }

    // The capture is queued before the real box opens, because MessageBoxA blocks until the helper
    // ends it. The helper posts the message again until the box exists.
    CQVGlintwellDlg::MessageBoxHook() = [](HWND owner, const std::string& text,
                                           const std::string& caption, UINT type) {
        PostMessageA(g_helper, WM_SHOOT_RESULT, 0, 0);
        return MessageBoxA(owner, text.c_str(), caption.c_str(), type);
    };
    // The click starts the job, whose window calls are run on this thread, so the Pump below has
    // to keep messages moving until it ends.
    SendMessageA(GetDlgItem(g_dialog, IDC_LOAD), BM_CLICK, 0, 0);
    Pump(g_dialog, [&] { return !dialog.IsLoadRunning(); });
    return g_failed ? 1 : 0;
}
