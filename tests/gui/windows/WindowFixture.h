#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "CQVGlintwellDlg.h"
#include "TestFiles.h"
#include "UsbTransport.h"
#include "WindowTestSupport.h"

namespace glintwell::test {

// A message box as the window asked for it.
struct SeenBox {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT type = 0;
    std::string statusBehind;     // the status line while the box was up
    bool loadEnabled = true;      // whether the Load button took input meanwhile
    bool onWindowThread = false;
};

// The real main dialog made from its template, its boxes recorded and answered with OK, its
// log in a temporary folder and its settings under the test program's own registry key.
class WindowFixture : public ::testing::Test {
protected:
    using Environment = CQVGlintwellDlg::Environment;

    void SetUp() override;
    void TearDown() override;

    Environment TestEnvironment();
    // Makes the dialog (default: the plain main dialog) and runs its first messages.
    CQVGlintwellDlg& Open(std::unique_ptr<CQVGlintwellDlg> made = nullptr);
    HWND Dlg() const { return dialog->GetSafeHwnd(); }
    HWND Item(int id) const { return GetDlgItem(Dlg(), id); }
    std::string LogText() const;

    FakeClock clock;
    UsbTransport* writerTransport = nullptr; // the window's link to a writer; none: no writer
    TempDir folder;
    std::unique_ptr<CQVGlintwellDlg> dialog;
    std::vector<SeenBox> boxes;
    int questionAnswer = IDNO;      // a question's answer
    std::deque<int> questionAnswers; // the next questions' answers first
    DWORD windowThread = GetCurrentThreadId();
};

} // namespace glintwell::test
