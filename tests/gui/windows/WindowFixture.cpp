/*
 * Replaces the dialog's message boxes with a recorder before a test and puts the real MessageBoxA
 * back after it, deleting the stored settings at both ends. In between, a test calls Open, which
 * builds the dialog on the fixture's clock, transport and temporary folder and runs its waiting
 * messages. Boxes raised from then on are added to the boxes list and answered at once, so no test
 * stops for a user.
 */
#include "WindowFixture.h"

#include "ActivityLog.h"
#include "resource.h"

namespace glintwell::test {

void WindowFixture::SetUp() {
    DeleteSettings();
    CQVGlintwellDlg::MessageBoxHook() = [this](HWND owner, const std::string& text,
                                               const std::string& caption, UINT type) {
        SeenBox box;
        box.owner = owner;
        box.text = text;
        box.caption = caption;
        box.type = type;
        // A box may come before Open has set the dialog, hence the null checks.
        box.statusBehind = dialog ? WindowText(dialog->Status()) : std::string();
        box.loadEnabled = dialog && IsWindowEnabled(GetDlgItem(dialog->GetSafeHwnd(), IDC_LOAD));
        box.onWindowThread = GetCurrentThreadId() == windowThread;
        boxes.push_back(box);
        if ((type & MB_TYPEMASK) == MB_YESNO || (type & MB_TYPEMASK) == MB_YESNOCANCEL) {
            // Queued answers go first, one per question; an empty queue falls back to
            // questionAnswer.
            if (questionAnswers.empty())
                return questionAnswer;
            const int answer = questionAnswers.front();
            questionAnswers.pop_front();
            return answer;
        }
        return IDOK;
    };
}

void WindowFixture::TearDown() {
    // The hook holds a pointer to this fixture, so the dialog goes and its last messages run
    // before the hook is replaced.
    dialog.reset();
    PumpPending(nullptr);
    CQVGlintwellDlg::MessageBoxHook() = [](HWND owner, const std::string& text,
                                           const std::string& caption, UINT type) {
        return MessageBoxA(owner, text.c_str(), caption.c_str(), type);
    };
    DeleteSettings();
}

WindowFixture::Environment WindowFixture::TestEnvironment() {
    Environment environment;
    environment.clock = &clock;
    environment.transport = writerTransport;
    environment.logFolder = folder.Path().string();
    environment.previewDelay = std::chrono::milliseconds(0); // no waiting for the field to rest
    environment.backupFolder = (folder.Path() / "Backups").string();
    return environment;
}

CQVGlintwellDlg& WindowFixture::Open(std::unique_ptr<CQVGlintwellDlg> made) {
    dialog = made ? std::move(made) : std::make_unique<CQVGlintwellDlg>(TestEnvironment());
    EXPECT_NE(dialog->Create(), nullptr);
    PumpPending(Dlg());
    return *dialog;
}

std::string WindowFixture::LogText() const {
    return ReadFileText(folder.Path() / std::string(ActivityLog::kFileName));
}

} // namespace glintwell::test
