// glintwell-screenshots: draws the program's windows into PNG files for the documentation.
//
//   glintwell-screenshots OUTPUT_FOLDER [PICTURE [FIT_PICTURE]]
//
// Writes screenshot-main.png (the main window with a remembered file name) and
// screenshot-about.png (the About box); with PICTURE (a JPEG) also screenshot-loading.png,
// the window halfway through loading PICTURE onto a simulated writer (as with --simulate), and
// screenshot-success.png, the box that ends it, and screenshot-putback.png, Put Back's chooser
// offering three pictures kept of PICTURE (as each fit makes it); with FIT_PICTURE the window previewing it as
// the whole picture on black (screenshot-fit-black.png), as the whole picture on its edge's
// colour (screenshot-fit-edge.png) and filling the screen (screenshot-fill.png). Settings and the
// activity log go to a temporary folder; the user's own are not touched.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CAboutDlg.h"
#include "CQVGlintwellApp.h"
#include "CQVGlintwellDlg.h"
#include "ModalRunner.h"
#include "ProgramIcon.h"
#include "QtSettingsStore.h"
#include "BackupThumbnail.h"
#include "PreviewPicture.h"
#include "PreviewScale.h"
#include "PutBackDlg.h"
#include "SimulatedConnection.h"
#include "SplashImage.h"
#include "SystemFiles.h"

namespace {

using namespace glintwell;

// Lets the window come up and paint.
void Settle(QWidget& widget) {
    for (int i = 0; i < 100; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (widget.windowHandle() != nullptr && widget.windowHandle()->isExposed())
            break;
        QThread::msleep(10);
    }
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
}

bool Save(QWidget& widget, const QString& file) {
    Settle(widget);
    const bool saved = widget.grab().save(file, "PNG");
    std::printf("%s %s\n", saved ? "Wrote" : "Could not write", qPrintable(file));
    return saved;
}

// Runs the window's events until its pane shows a picture (at most 10 seconds).
void WaitForPreview(CQVGlintwellDlg& dialog) {
    const auto shown = [&] { return !dialog.PreviewPane()->pixmap().isNull(); };
    if (shown())
        return;
    QEventLoop loop;
    QObject::connect(&dialog, &CQVGlintwellDlg::PreviewShown, &loop, [&] {
        if (shown())
            loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
}

// The main window, grabbing itself once half of the blocks are written.
class LoadingDlg : public CQVGlintwellDlg {
public:
    LoadingDlg(Environment environment, QString file)
        : CQVGlintwellDlg(std::move(environment)), file_(std::move(file)) {}

    void ShowProgress(std::uint32_t written, std::uint32_t total) override {
        CQVGlintwellDlg::ShowProgress(written, total);
        if (!grabbed_ && total > 0 && written * 2 >= total) {
            grabbed_ = true;
            saved = Save(*this, file_);
        }
    }

    bool saved = false;

private:
    QString file_;
    bool grabbed_ = false;
};

// Three pictures kept of `picture`, newest first, as a writer taking 16-bit pixels shows
// each: filled, on white, on black (the first one kept, now on the writer again).
std::vector<BackupChoice> ScreenshotChoices(const std::string& picture) {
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
    const std::unique_ptr<PictureFile> file = platform::NewPictureFile();
    for (const Kept& k : kept) {
        BackupChoice choice;
        choice.path = std::string("type-16_") + k.date + ".bin";
        choice.dateText = k.date;
        choice.first = k.first;
        choice.onWriter = k.onWriter;
        choice.thumbnail = ScaleForPane(
            MakePreviewPicture(*file, picture, kPixelFormat16Bit, BufferAllocator::Default(), k.fit),
            kThumbnailWidth, kThumbnailHeight);
        choices.push_back(std::move(choice));
    }
    return choices;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: glintwell-screenshots OUTPUT_FOLDER [PICTURE [FIT_PICTURE]]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    QTemporaryDir temp;
    if (!temp.isValid())
        return 1;

    CQVGlintwellApp::SetRegistryKey();
    QApplication::setWindowIcon(ProgramIcon());
    const QString settingsFile = temp.filePath("settings.ini");
    platform::QtSettingsStore::InFile(settingsFile.toStdString())
        ->WriteSourceFile("/home/reporter/Pictures/office-splash.jpg");
    CQVGlintwellDlg::Environment environment;
    environment.openSettings = [settingsFile]() -> std::unique_ptr<SettingsStore> {
        return platform::QtSettingsStore::InFile(settingsFile.toStdString());
    };
    environment.logFolder = temp.path().toStdString();

    bool ok = true;
    {
        CQVGlintwellDlg dialog(environment);
        dialog.show();
        if (argc >= 3) {
            // The picture as given (no folder of the machine shows), with its preview.
            dialog.FileName().SetWindowText(QString::fromLocal8Bit(argv[2]));
            WaitForPreview(dialog);
        }
        ok = Save(dialog, out.filePath("screenshot-main.png")) && ok;

        const ScopedModalRunner runner([&](QDialog& shown) {
            shown.show();
            ok = Save(shown, out.filePath("screenshot-about.png")) && ok;
            return static_cast<int>(QDialog::Accepted);
        });
        dialog.ShowAbout();
    }

    if (argc >= 3) {
        const std::vector<BackupChoice> choices = ScreenshotChoices(argv[2]);
        PutBackDlg chooser(choices);
        chooser.show();
        ok = Save(chooser, out.filePath("screenshot-putback.png")) && ok;
    }

    if (argc >= 3) {
        // The window as "glintwell --simulate 16" shows it.
        SimulatedConnection writer(16);
        environment.transport = &writer.Transport();
        environment.clock = &writer.WaitClock();
        environment.simulatedWriter = 16;
        LoadingDlg dialog(environment, out.filePath("screenshot-loading.png"));
        // The name as given, so that no folder of the machine shows in the picture.
        dialog.FileName().SetWindowText(QString::fromLocal8Bit(argv[2]));
        dialog.show();
        WaitForPreview(dialog);
        Settle(dialog);

        const ScopedModalRunner runner([&](QDialog& shown) {
            shown.show();
            ok = Save(shown, out.filePath("screenshot-success.png")) && ok;
            return static_cast<int>(QMessageBox::Ok);
        });
        QEventLoop loop;
        QObject::connect(&dialog, &CQVGlintwellDlg::LoadFinished, &loop, &QEventLoop::quit);
        dialog.OnLoad();
        loop.exec();
        ok = dialog.saved && ok;
    }
    if (argc >= 4) {
        // One picture as each fit shows it, chosen as a user chooses.
        environment.transport = nullptr;
        environment.clock = nullptr;
        environment.simulatedWriter.reset();
        CQVGlintwellDlg dialog(environment);
        dialog.show();
        dialog.FileName().SetWindowText(QString::fromLocal8Bit(argv[3]));
        WaitForPreview(dialog);
        ok = Save(dialog, out.filePath("screenshot-fit-black.png")) && ok;
        QComboBox& margin = *dialog.MarginColourBox();
        const int edge = margin.findText(QStringLiteral("From the picture's edge"));
        margin.setCurrentIndex(edge);
        emit margin.activated(edge);
        WaitForPreview(dialog);
        ok = Save(dialog, out.filePath("screenshot-fit-edge.png")) && ok;
        dialog.FillScreenButton()->click();
        WaitForPreview(dialog);
        ok = Save(dialog, out.filePath("screenshot-fill.png")) && ok;
    }
    return ok ? 0 : 1;
}
