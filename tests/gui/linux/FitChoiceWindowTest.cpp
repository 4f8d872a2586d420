// The window's fit, margin colour and smooth gradients choice, the recording a Load leaves and the problem
// report saved from the window's menu.

#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "DialogFixture.h"
#include "ExpectedSplash.h"
#include "ReportPreviewDlg.h"
#include "SimulatedWriter.h"
#include "SplashCapability.h"
#include "TestFiles.h"

namespace glintwell::test {
namespace {

// The main dialog with its colour and save dialogs answered by the test.
class AnsweredDlg : public CQVGlintwellDlg {
public:
    using CQVGlintwellDlg::CQVGlintwellDlg;

    std::optional<MarginColour> colourAnswer;
    std::vector<MarginColour> coloursOffered;
    std::optional<std::string> fileAnswer;
    std::vector<std::string> filesOffered;

protected:
    std::optional<MarginColour> AskOtherColour(const MarginColour& current) override {
        coloursOffered.push_back(current);
        return colourAnswer;
    }
    std::optional<std::string> AskReportFileName(const std::string& suggested) override {
        filesOffered.push_back(suggested);
        return fileAnswer;
    }
};

MarginColour Colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    MarginColour colour;
    colour.red = red;
    colour.green = green;
    colour.blue = blue;
    return colour;
}

class FitChoiceWindowTest : public DialogFixture {
protected:
    FitChoiceWindowTest() { writerTransport = &transport; }

    void SetUp() override {
        DialogFixture::SetUp();
        picture = QString::fromUtf8(GLINTWELL_TEST_PICTURE); // 83 x 61: margins left and right
    }

    AnsweredDlg& OpenAnswered() {
        Open(std::make_unique<AnsweredDlg>(Environment()));
        auto& dlg = static_cast<AnsweredDlg&>(*dialog);
        return dlg;
    }

    // The pane's picture once it has changed after `change` (previews asked for earlier may
    // come first).
    QImage PreviewAfter(CQVGlintwellDlg& dlg, const std::function<void()>& change) {
        const QImage before = dlg.PreviewPane()->pixmap().toImage();
        QSignalSpy shown(&dlg, &CQVGlintwellDlg::PreviewShown);
        change();
        for (int i = 0; i < 10; ++i) {
            const QImage now = dlg.PreviewPane()->pixmap().toImage();
            if (!now.isNull() && now != before)
                return now;
            if (!shown.wait(60000))
                break;
        }
        ADD_FAILURE() << "the preview did not change";
        return {};
    }

    void SelectMargin(CQVGlintwellDlg& dlg, const QString& text) {
        const int index = dlg.MarginColourBox()->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        dlg.MarginColourBox()->setCurrentIndex(index);
        emit dlg.MarginColourBox()->activated(index);
    }

    FitChoice StoredChoice() const {
        return platform::QtSettingsStore::InFile(settingsFile.toStdString())->ReadFitChoice();
    }

    QString picture;
    SimulatedWriter writer{16};
    UsbTransport transport{writer};
};

// Each change is previewed at once and remembered; a new window starts with it; cancelling
// the colour dialog keeps the colour; a Load writes what the preview showed.
TEST_F(FitChoiceWindowTest, ChoicesChangeThePreviewAreRememberedAndLoadedAsShown) {
    AnsweredDlg* dlg = &OpenAnswered();
    EXPECT_TRUE(dlg->WholePictureButton()->isChecked());
    EXPECT_EQ(dlg->MarginColourBox()->currentText(), "Black");
    QStringList items;
    for (int i = 0; i < dlg->MarginColourBox()->count(); ++i)
        items << dlg->MarginColourBox()->itemText(i);
    EXPECT_EQ(items, (QStringList{"Black", "White", "From the picture's edge", "Other colour..."}));

    const QImage fitBlack = PreviewAfter(*dlg, [&] { dlg->FileName().SetWindowText(picture); });
    ASSERT_FALSE(fitBlack.isNull());
    const QImage fitWhite = PreviewAfter(*dlg, [&] { SelectMargin(*dlg, "White"); });
    ASSERT_EQ(fitWhite.size(), fitBlack.size());
    // The margins left and right turn white; the picture between stays.
    const int middle = fitBlack.height() / 2;
    EXPECT_EQ(fitBlack.pixelColor(1, middle), QColor(Qt::black));
    EXPECT_EQ(fitWhite.pixelColor(1, middle), QColor(Qt::white));
    EXPECT_EQ(fitWhite.pixelColor(fitWhite.width() / 2, middle),
              fitBlack.pixelColor(fitBlack.width() / 2, middle));
    EXPECT_EQ(StoredChoice().margin, Colour(255, 255, 255));

    const QImage fill = PreviewAfter(*dlg, [&] { dlg->FillScreenButton()->click(); });
    EXPECT_NE(fill.pixelColor(1, middle), QColor(Qt::white)); // no margins left
    EXPECT_EQ(StoredChoice().mode, FitMode::kFill);

    // Other colour...: cancelled, the colour stays; picked, it is taken and offered by value.
    dlg->colourAnswer = std::nullopt;
    SelectMargin(*dlg, "Other colour...");
    EXPECT_EQ(dlg->coloursOffered, std::vector<MarginColour>{Colour(255, 255, 255)});
    EXPECT_EQ(dlg->MarginColourBox()->currentText(), "White");
    EXPECT_EQ(StoredChoice().margin, Colour(255, 255, 255));
    dlg->colourAnswer = Colour(0x1E, 0x90, 0xFF);
    SelectMargin(*dlg, "Other colour...");
    EXPECT_EQ(dlg->MarginColourBox()->currentText(), "#1E90FF");
    EXPECT_EQ(StoredChoice().margin, Colour(0x1E, 0x90, 0xFF));
    EXPECT_EQ(StoredChoice().mode, FitMode::kFill);

    // A new window starts with the remembered choice.
    dialog.reset();
    dlg = &OpenAnswered();
    EXPECT_TRUE(dlg->FillScreenButton()->isChecked());
    EXPECT_EQ(dlg->MarginColourBox()->currentText(), "#1E90FF");

    // The choice goes off while a Load runs, and the Load writes the previewed picture.
    SelectMargin(*dlg, "From the picture's edge");
    dlg->FileName().SetWindowText(picture);
    QSignalSpy finished(dlg, &CQVGlintwellDlg::LoadFinished);
    QTest::mouseClick(dlg->LoadButton(), Qt::LeftButton);
    ASSERT_TRUE(dlg->IsLoadRunning());
    EXPECT_FALSE(dlg->FillScreenButton()->isEnabled());
    EXPECT_FALSE(dlg->MarginColourBox()->isEnabled());
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_TRUE(dlg->MarginColourBox()->isEnabled());
    FitChoice choice;
    choice.mode = FitMode::kFill;
    choice.margin.from_edge = true;
    const std::vector<std::uint8_t> expected =
        ExpectedSplash(ReadFileBytes(GLINTWELL_TEST_PICTURE), kPixelFormat18Bit, choice);
    EXPECT_EQ(writer.ReadMemory(kFixedSplashAddress, expected.size()), expected);
}

// "Smooth gradients" is offered beside the fit, previewed at once, remembered, and a Load
// writes the dithered picture the preview showed.
TEST_F(FitChoiceWindowTest, SmoothGradientsArePreviewedRememberedAndLoaded) {
    AnsweredDlg* dlg = &OpenAnswered();
    QComboBox* box = dlg->SmoothGradientsBox();
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    EXPECT_EQ(items, (QStringList{"Off", "Ordered pattern", "Error diffusion"}));
    EXPECT_EQ(box->currentText(), "Off");
    const auto choose = [&](const QString& text) {
        const int index = dlg->SmoothGradientsBox()->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        dlg->SmoothGradientsBox()->setCurrentIndex(index);
        emit dlg->SmoothGradientsBox()->activated(index);
    };

    const QImage off = PreviewAfter(*dlg, [&] { dlg->FileName().SetWindowText(picture); });
    ASSERT_FALSE(off.isNull());
    const QImage ordered = PreviewAfter(*dlg, [&] { choose("Ordered pattern"); });
    EXPECT_EQ(StoredChoice().dither, DitherMode::kOrdered);
    // The margins stay as they were.
    const int middle = off.height() / 2;
    EXPECT_EQ(ordered.pixelColor(1, middle), off.pixelColor(1, middle));
    PreviewAfter(*dlg, [&] { choose("Error diffusion"); });
    EXPECT_EQ(StoredChoice().dither, DitherMode::kDiffuse);

    dialog.reset();
    dlg = &OpenAnswered();
    EXPECT_EQ(dlg->SmoothGradientsBox()->currentText(), "Error diffusion");
    dlg->FileName().SetWindowText(picture);
    QSignalSpy finished(dlg, &CQVGlintwellDlg::LoadFinished);
    QTest::mouseClick(dlg->LoadButton(), Qt::LeftButton);
    ASSERT_TRUE(dlg->IsLoadRunning());
    EXPECT_FALSE(dlg->SmoothGradientsBox()->isEnabled());
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_TRUE(dlg->SmoothGradientsBox()->isEnabled());
    FitChoice choice;
    choice.dither = DitherMode::kDiffuse;
    const std::vector<std::uint8_t> expected =
        ExpectedSplash(ReadFileBytes(GLINTWELL_TEST_PICTURE), kPixelFormat18Bit, choice);
    EXPECT_EQ(writer.ReadMemory(kFixedSplashAddress, expected.size()), expected);
    EXPECT_NE(expected, ExpectedSplash(ReadFileBytes(GLINTWELL_TEST_PICTURE), kPixelFormat18Bit));
}

// A Load from the window leaves its recording in the user's recordings folder, and "Save
// Problem Report..." (after Put Back) saves the report with it; a save that fails says
// where and why.
TEST_F(FitChoiceWindowTest, ALoadIsRecordedAndTheProblemReportIsSavedFromTheMenu) {
    const ScopedDataFolder data(folder.filePath("data"));
    AnsweredDlg& dlg = OpenAnswered();
    dlg.FileName().SetWindowText(picture);
    QSignalSpy finished(&dlg, &CQVGlintwellDlg::LoadFinished);
    QTest::mouseClick(dlg.LoadButton(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(120000));

    QStringList recordings;
    for (QDirIterator it(folder.filePath("data/glintwell/recordings"), {"*.jsonl"}, QDir::Files);
         it.hasNext();)
        recordings << it.next();
    ASSERT_EQ(recordings.size(), 1);
    EXPECT_TRUE(recordings.front().endsWith("_load.jsonl"));
    QFile recording(recordings.front());
    ASSERT_TRUE(recording.open(QIODevice::ReadOnly));
    const QString recorded = QString::fromUtf8(recording.readAll());
    EXPECT_TRUE(recorded.startsWith("{\"format\":\"glintwell-recording\""))
        << recorded.left(200).toStdString();
    EXPECT_TRUE(recorded.contains("\"job\":\"load\""));
    // The picture by its length and digest, and how the window laid it out.
    EXPECT_TRUE(recorded.contains(
        QString("\"picture_length\":%1,\"picture_sha256\":\"").arg(QFileInfo(picture).size())))
        << recorded.left(400).toStdString();
    EXPECT_TRUE(recorded.contains("\"fit\":\"fit\",\"background\":\"black\""));

    const std::unique_ptr<QMenu> menu = dlg.CreateWindowMenu();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions().at(1)->text().remove('&'), "Put Back Previous Picture...");
    EXPECT_EQ(menu->actions().at(2)->text().remove('&'), "Save Problem Report...");

    // The report is shown first, read-only: Cancel asks for no file and saves nothing.
    QStringList previews;
    int previewAnswer = QDialog::Rejected;
    other = [&](QDialog& d) {
        auto* preview = qobject_cast<ReportPreviewDlg*>(&d);
        if (preview == nullptr)
            return static_cast<int>(QDialog::Rejected);
        EXPECT_TRUE(preview->TextView()->isReadOnly());
        EXPECT_EQ(preview->windowTitle(), "Save Problem Report");
        previews << preview->TextView()->toPlainText();
        return previewAnswer;
    };
    dlg.fileAnswer = folder.filePath("report.txt").toStdString();
    menu->actions().at(2)->trigger();
    ASSERT_EQ(previews.size(), 1);
    EXPECT_TRUE(dlg.filesOffered.empty());
    EXPECT_FALSE(QFile::exists(folder.filePath("report.txt")));

    // Save: the file dialog, then the text shown is the text saved, the user's alone.
    previewAnswer = QDialog::Accepted;
    menu->actions().at(2)->trigger();
    ASSERT_EQ(previews.size(), 2);
    ASSERT_EQ(dlg.filesOffered.size(), 1u);
    EXPECT_EQ(dlg.filesOffered[0],
              QDir(TemporaryHome()).filePath("Documents/glintwell-report.txt").toStdString());
    QFile report(folder.filePath("report.txt"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    for (const char* section :
         {"Glintwell problem report\nProgram: glintwell ", "== Devices ==", "== Backups ==",
          "== Activity log, last 50 lines ==", "== Last recording =="})
        EXPECT_TRUE(text.contains(section)) << section;
    EXPECT_TRUE(text.contains(recorded)); // the Load's recording, whole
    EXPECT_EQ(text, previews[1]);
    EXPECT_EQ(report.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_TRUE(boxes.size() == 1u && boxes[0].caption == "Success");

    dlg.fileAnswer = folder.filePath("no such folder/report.txt").toStdString();
    menu->actions().at(2)->trigger();
    ASSERT_EQ(previews.size(), 3);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, "Save Problem Report");
    EXPECT_EQ(boxes[1].icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes[1].text.startsWith("The problem report could not be saved as " +
                                         folder.filePath("no such folder/report.txt") + ".\n\n"))
        << boxes[1].text.toStdString();
}

} // namespace
} // namespace glintwell::test
