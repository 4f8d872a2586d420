/*
 * Tests the --simulate option twice: as parsed from the command line, and as used by the running
 * application. The second test calls the application's own InitInstance, while a ScopedModalRunner
 * takes the user's place, clicking Load in the window and answering message boxes. The handler
 * gathers the title, the box texts and the picture read back in local variables, which are checked
 * once the window has closed.
 */
#include <array>
#include <string>
#include <vector>

#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "CQVGlintwellApp.h"
#include "CQVGlintwellDlg.h"
#include "ModalRunner.h"
#include "SimulateOption.h"
#include "SimulatedWriter.h"
#include "SplashReadBack.h"
#include "UserSettings.h"
#include "WriterCommands.h"

namespace glintwell::test {
namespace {

// No `type` and an empty `problem` mean that the option was not given; a refused option has a
// problem and no type.
struct OptionCase {
    std::vector<const char*> args; // after the program name
    std::optional<std::uint32_t> type;
    std::string problem;
};

TEST(SimulateOptionTest, ParsesTheWriterTypeAndRefusesBadOnes) {
    const std::string kBadNumber = "the writer type must be a number from 0 to 4294967295, not ";
    // 4294967295 is the largest 32-bit unsigned value, so one more is refused. A repeated option
    // is refused even when each value is fine by itself.
    const OptionCase cases[] = {
        {{}, std::nullopt, ""},
        {{"-platform", "offscreen"}, std::nullopt, ""},
        {{"--simulate", "19"}, 19u, ""},
        {{"--simulate=0"}, 0u, ""},
        {{"-style", "fusion", "--simulate", "4294967295"}, 4294967295u, ""},
        {{"--simulate", "4294967296"}, std::nullopt, kBadNumber + "'4294967296'"},
        {{"--simulate=-1"}, std::nullopt, kBadNumber + "'-1'"},
        {{"--simulate", "16x"}, std::nullopt, kBadNumber + "'16x'"},
        {{"--simulate="}, std::nullopt, kBadNumber + "''"},
        {{"--simulate"}, std::nullopt, "option --simulate needs a writer type"},
        {{"--simulate", "16", "--simulate=17"},
         std::nullopt,
         "option --simulate given more than once"},
    };
    for (const OptionCase& c : cases) {
        std::vector<const char*> argv{"glintwell"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const SimulateOption parsed =
            ParseSimulateOption(static_cast<int>(argv.size()), argv.data());
        const std::string shown = argv.size() > 1 ? argv[1] : "(none)";
        EXPECT_EQ(parsed.type, c.type) << shown;
        EXPECT_EQ(parsed.problem, c.problem) << shown;
    }
}

// The application object as main runs it with --simulate 19, the window answered in place
// of a user: its title, and a whole Load with the picture the field remembers.
TEST(SimulatedWindowTest, TheTitleSaysSoAndLoadWritesToTheSimulatedWriter) {
    const std::string picture = GLINTWELL_TEST_PICTURE;
    // Stored before the window is made, as the field takes its text from the settings and nothing
    // here types a name.
    platform::NewUserSettings()->WriteSourceFile(picture);

    CQVGlintwellApp app;
    app.SimulateWriter(19);
    QString title;
    std::vector<QString> boxes;
    bool loadEnded = false;
    std::optional<SplashPicture> shown;
    const ScopedModalRunner runner([&](QDialog& d) -> int {
        // Boxes that come up during the Load enter this handler again while the window's call is
        // still waiting below.
        if (auto* box = qobject_cast<QMessageBox*>(&d)) {
            boxes.push_back(box->windowTitle() + ": " + box->text());
            return QMessageBox::Ok;
        }
        auto* window = qobject_cast<CQVGlintwellDlg*>(&d);
        if (window == nullptr || app.Simulated() == nullptr)
            return QDialog::Rejected;
        window->show();
        title = window->windowTitle();
        // The wait below counts only signals that arrive while it runs, and gives up with false
        // after two minutes.
        QSignalSpy finished(window, &CQVGlintwellDlg::LoadFinished);
        window->LoadButton()->click();
        loadEnded = finished.wait(120000);
        const auto erases = app.Simulated()->RequestsWithCode(kCmdErase);
        // The picture is read back while the window is still open, because Simulated() is null
        // once it has closed.
        if (!erases.empty())
            shown = ReadBackSplash(*app.Simulated(), erases.back().header.params[0]);
        return QDialog::Rejected;
    });
    app.InitInstance();

    EXPECT_EQ(title, "Glintwell (simulated writer)");
    ASSERT_TRUE(loadEnded);
    EXPECT_EQ(boxes, std::vector<QString>{"Success: Picture " + QString::fromStdString(picture) +
                                          " has been loaded."});
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->pixelFormat, 5u); // type 19 takes 16-bit pixels
    // Three bytes a pixel, 800 x 480 x 3 = 1,152,000 in all, although the writer takes 16-bit
    // pixels.
    EXPECT_EQ(shown->raster.size(), 800u * 480u * 3u);
    // The window has closed and the simulated writer has been let go.
    EXPECT_EQ(app.Simulated(), nullptr);
}

} // namespace
} // namespace glintwell::test
