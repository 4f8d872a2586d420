#include <map>
#include <memory>
#include <optional>
#include <set>

#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QFileSystemModel>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "CDDXFileFileNameDialog.h"
#include "CDataExchange.h"
#include "CGetFilenameControl.h"
#include "DDX_GetFilenameControl.h"
#include "DialogItems.h"
#include "FileDialogFilter.h"
#include "FilenameStrings.h"
#include "ModalRunner.h"

namespace glintwell {
namespace {

constexpr int kEditId = 1004;
constexpr std::uint32_t kButtonId = 0xFFFFFFFF;

// A control whose text measuring the test decides: fixed widths per text, or no measuring
// at all.
class MeasuredControl : public CGetFilenameControl {
public:
    std::optional<std::map<QString, int>> widths;
    std::set<unsigned> missingStrings;

protected:
    std::optional<QSize> MeasureText(const QString& text) const override {
        if (!widths)
            return std::nullopt;
        const auto it = widths->find(text);
        return QSize(it != widths->end() ? it->second : 0, 10);
    }
    std::optional<QString> LoadString(unsigned id) const override {
        if (missingStrings.count(id) != 0)
            return std::nullopt;
        return CGetFilenameControl::LoadString(id);
    }
};

// A dialog with one edit item, and the file-name control that goes with it. The control is
// declared after the dialog, so it goes first, as a dialog's member does.
struct DialogWithEdit {
    explicit DialogWithEdit(QRect editRect = QRect(100, 40, 200, 21)) {
        dialog.resize(400, 120);
        edit = new QLineEdit(&dialog);
        edit->setGeometry(editRect);
        SetDlgCtrlID(edit, kEditId);
    }
    bool Exchange(bool save = false) {
        CDataExchange dx(&dialog, save);
        return DDX_GetFilenameControl(&dx, kEditId, control, kButtonId);
    }
    QList<CDDXFileModifyButton*> Buttons() const {
        return dialog.findChildren<CDDXFileModifyButton*>();
    }

    QDialog dialog;
    QLineEdit* edit = nullptr;
    MeasuredControl control;
};

TEST(BrowseButtonGeometry, MeasuredCaptionAndSpacesGiveTheButtonWidth) {
    DialogWithEdit d; // the edit runs from x = 100 to x = 300
    d.control.widths = std::map<QString, int>{{QStringLiteral("    "), 12}, {"...", 9}};
    ASSERT_TRUE(d.Exchange());

    CDDXFileModifyButton& button = d.control.Button();
    EXPECT_EQ(button.geometry(), QRect(279, 40, 21, 21));
    EXPECT_EQ(d.edit->geometry(), QRect(100, 40, 178, 21)); // ends one pixel before it
    EXPECT_EQ(button.text(), "...");
    EXPECT_EQ(button.parentWidget(), &d.dialog);
    EXPECT_EQ(GetDlgCtrlID(&button), -1);
    EXPECT_EQ(button.font(), d.dialog.font());
    EXPECT_EQ(d.edit->nextInFocusChain(), &button);
}

TEST(BrowseButtonGeometry, WithoutMeasuringTheWidthIsEightTenthsOfTheHeight) {
    DialogWithEdit d(QRect(100, 40, 200, 21));
    d.control.widths.reset();
    ASSERT_TRUE(d.Exchange());
    EXPECT_EQ(d.control.Button().geometry(), QRect(284, 40, 16, 21));
    EXPECT_EQ(d.edit->width(), 183);
}

TEST(BrowseButtonGeometry, RealFontMeasuresFourSpacesAndTheCaption) {
    DialogWithEdit d;
    CGetFilenameControl plain;
    ASSERT_TRUE(plain.AttachToEdit(d.edit, kButtonId));
    const QFontMetrics metrics(d.dialog.font());
    const int width = metrics.horizontalAdvance("    ") + metrics.horizontalAdvance("...");
    EXPECT_EQ(plain.Button().width(), width);
    EXPECT_EQ(plain.Button().x(), 300 - width);
    EXPECT_EQ(d.edit->width(), 300 - width - 100 - 1);
}

TEST(FilenameExchange, FirstExchangeAttachesLaterOnesChangeNothing) {
    DialogWithEdit d;
    d.edit->setText("/pictures/a.jpg");
    ASSERT_TRUE(d.Exchange());
    ASSERT_EQ(d.control.GetSafeHwnd(), d.edit);
    const QRect editAfterFirst = d.edit->geometry();

    EXPECT_TRUE(d.Exchange(false));
    EXPECT_TRUE(d.Exchange(true));
    EXPECT_EQ(d.Buttons().size(), 1);
    EXPECT_EQ(d.edit->geometry(), editAfterFirst);
    EXPECT_EQ(d.edit->text(), "/pictures/a.jpg");
}

TEST(FilenameExchange, MissingItemIsPassedOverSilently) {
    QDialog dialog;
    MeasuredControl control;
    CDataExchange dx(&dialog, false);
    EXPECT_TRUE(DDX_GetFilenameControl(&dx, kEditId, control, kButtonId));
    EXPECT_EQ(control.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dx.m_idLastControl, kEditId);
    EXPECT_TRUE(dx.m_bEditLastControl);
}

TEST(FilenameExchange, AnEditOwnedByAnotherControlCannotBeAttached) {
    DialogWithEdit d;
    CGetFilenameControl other;
    ASSERT_TRUE(other.AttachToEdit(d.edit, 7));
    EXPECT_FALSE(d.Exchange());
    EXPECT_EQ(d.Buttons().size(), 1); // only the other control's
}

TEST(FilenameExchange, OnlyAnEditCanBeAttached) {
    QDialog dialog;
    auto* label = new QWidget(&dialog);
    CGetFilenameControl control;
    EXPECT_FALSE(control.AttachToEdit(nullptr, kButtonId));
    EXPECT_FALSE(control.AttachToEdit(label, kButtonId));
    QLineEdit orphan; // no dialog around it: nowhere to put the button
    EXPECT_FALSE(control.AttachToEdit(&orphan, kButtonId));
}

TEST(BrowseButtonEnabling, FollowsTheEdit) {
    DialogWithEdit d;
    d.edit->setEnabled(false);
    ASSERT_TRUE(d.Exchange());
    CDDXFileModifyButton& button = d.control.Button();
    EXPECT_FALSE(button.isEnabled());
    d.edit->setEnabled(true);
    EXPECT_TRUE(button.isEnabled());
    d.edit->setEnabled(false);
    EXPECT_FALSE(button.isEnabled());
    d.edit->setEnabled(true);
    d.dialog.setEnabled(false);
    EXPECT_FALSE(button.isEnabled());
    d.dialog.setEnabled(true);
    EXPECT_TRUE(button.isEnabled());
}

TEST(BrowseButtonEnabling, EditDisabledOnlyThroughItsDialogGivesAnEnabledButton) {
    DialogWithEdit d;
    d.dialog.setEnabled(false);
    ASSERT_TRUE(d.Exchange());
    d.dialog.setEnabled(true);
    EXPECT_TRUE(d.control.Button().isEnabled());
}

TEST(BrowseButtonTooltip, SetUpOnceOnTheFirstInput) {
    DialogWithEdit d;
    ASSERT_TRUE(d.Exchange());
    CDDXFileModifyButton& button = d.control.Button();
    EXPECT_TRUE(button.IsTooltipPending());
    EXPECT_TRUE(button.toolTip().isEmpty());

    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), button.mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(&button, &hover);
    EXPECT_FALSE(button.IsTooltipPending());
    EXPECT_EQ(button.toolTip(), "Browse...");

    d.control.m_sTooltipText = "Something else";
    QTest::mouseMove(&button, QPoint(3, 3));
    QCoreApplication::sendEvent(&button, &hover);
    EXPECT_EQ(button.toolTip(), "Browse...");
}

TEST(FilenameTexts, DefaultsFillOnlyEmptyTexts) {
    DialogWithEdit d;
    d.control.m_sDialogTitle = "Pick one";
    ASSERT_TRUE(d.Exchange());
    EXPECT_EQ(d.control.m_sOKButtonText, "OK");
    EXPECT_EQ(d.control.m_sButtonCaption, "...");
    EXPECT_EQ(d.control.m_sTooltipText, "Browse...");
    EXPECT_EQ(d.control.m_sDialogTitle, "Pick one");
    EXPECT_EQ(d.control.m_sFilter, "JPEG Files (*.jpg;*.jpeg;*.jpe;*.jfif)|*.jpg;*.jpeg;*.jpe;*.jfif|"
                                   "All Pictures (*.jpg;*.jpeg;*.jpe;*.jfif;*.png)|"
                                   "*.jpg;*.jpeg;*.jpe;*.jfif;*.png|All Files (*.*)|*.*||");
}

TEST(FilenameTexts, AMissingTextStopsTheLoadingThere) {
    DialogWithEdit d;
    d.control.missingStrings = {1}; // the tooltip
    EXPECT_FALSE(d.control.LoadDefaultTexts());
    EXPECT_EQ(d.control.m_sOKButtonText, "OK");
    EXPECT_EQ(d.control.m_sButtonCaption, "...");
    EXPECT_TRUE(d.control.m_sTooltipText.isEmpty());
    EXPECT_TRUE(d.control.m_sDialogTitle.isEmpty());
    EXPECT_TRUE(d.control.m_sFilter.isEmpty());
}

TEST(PathCompletion, TheEditCompletesFromTheFileSystem) {
    DialogWithEdit d;
    ASSERT_TRUE(d.Exchange());
    ASSERT_NE(d.control.Completer(), nullptr);
    EXPECT_EQ(d.edit->completer(), d.control.Completer());
    EXPECT_EQ(d.control.Completer()->completionMode(), QCompleter::PopupCompletion);
    EXPECT_NE(qobject_cast<QFileSystemModel*>(d.control.Completer()->model()), nullptr);
}

TEST(PathCompletion, SwitchedOffLeavesTheEditWithoutCompleter) {
    DialogWithEdit d;
    d.control.m_bAutoComplete = false;
    ASSERT_TRUE(d.Exchange());
    EXPECT_EQ(d.edit->completer(), nullptr);
}

TEST(FileDialogFilter, DescriptionsStayPatternsLetTheRightFilesThrough) {
    const auto entries = ParseFileDialogFilter("JPEG Files (*.jpg)|*.jpg|All Files (*.*)|*.*||");
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].description, "JPEG Files (*.jpg)");
    EXPECT_EQ(entries[1].description, "All Files (*.*)");
    EXPECT_EQ(QtNameFilters(entries),
              QStringList({"JPEG Files (*.jpg) (*.jpg)", "All Files (*.*) (*)"}));
    EXPECT_TRUE(ParseFileDialogFilter("").isEmpty());
    EXPECT_EQ(ParseFileDialogFilter("Pictures|*.jpg;*.jpeg|Broken").size(), 1);
    EXPECT_EQ(ParseFileDialogFilter("Pictures|*.jpg;*.jpeg").front().patterns,
              QStringList({"*.jpg", "*.jpeg"}));
}

// What the browse button's dialog looked like when it came up, and how it was answered.
struct SeenDialog {
    QString title, acceptLabel, directory;
    QStringList nameFilters, selected, shownFilters;
    bool hideDetails = false;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QWidget* parent = nullptr;
};

class BrowseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        picture = folder.filePath("picture.jpg");
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(d.Exchange());
    }

    // Browses; the runner records the dialog, picks `choose` (if any) and answers.
    SeenDialog Browse(std::optional<QString> choose) {
        SeenDialog seen;
        ScopedModalRunner runner([&](QDialog& dialog) {
            auto& fd = dynamic_cast<CDDXFileFileNameDialog&>(dialog);
            seen.title = fd.windowTitle();
            seen.acceptLabel = fd.labelText(QFileDialog::Accept);
            seen.directory = fd.directory().absolutePath();
            seen.nameFilters = fd.nameFilters();
            seen.selected = fd.selectedFiles();
            seen.hideDetails = fd.testOption(QFileDialog::HideNameFilterDetails);
            seen.fileMode = fd.fileMode();
            seen.parent = fd.parentWidget();
            if (auto* types = fd.findChild<QComboBox*>("fileTypeCombo")) {
                for (int i = 0; i < types->count(); ++i)
                    seen.shownFilters.append(types->itemText(i));
            }
            if (!choose)
                return static_cast<int>(QDialog::Rejected);
            fd.selectFile(*choose);
            return static_cast<int>(QDialog::Accepted);
        });
        QTest::mouseClick(&d.control.Button(), Qt::LeftButton);
        return seen;
    }

    QTemporaryDir folder;
    QString picture;
    DialogWithEdit d;
};

// Which files each entry of the dialog's filter lets through, whatever the case of their
// names.
TEST(FileDialogFilter, JpegEntryListsEveryJpegNameAndPicturesAlsoPng) {
    QTemporaryDir folder;
    const QStringList names = {"a.jpg", "b.JPG", "holiday.jpeg", "c.jpe", "d.jfif",
                               "logo.png", "e.PNG", "notes.txt", "f.gif"};
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const auto entries = ParseFileDialogFilter(*LoadFilenameString(kIdsDialogFilter));
    ASSERT_EQ(entries.size(), 3);
    const QDir dir(folder.path());
    const auto listed = [&](int entry) {
        QStringList files = dir.entryList(entries[entry].patterns, QDir::Files, QDir::Name);
        files.sort(Qt::CaseInsensitive);
        return files;
    };
    EXPECT_EQ(listed(0), QStringList({"a.jpg", "b.JPG", "c.jpe", "d.jfif", "holiday.jpeg"}));
    EXPECT_EQ(listed(1), QStringList({"a.jpg", "b.JPG", "c.jpe", "d.jfif", "e.PNG",
                                      "holiday.jpeg", "logo.png"}));
    EXPECT_EQ(listed(2).size(), names.size());
}

TEST_F(BrowseTest, TheDialogShowsTitleLabelAndFilters) {
    const SeenDialog seen = Browse(std::nullopt);
    EXPECT_EQ(seen.title, "Please specify a file");
    EXPECT_EQ(seen.acceptLabel, "OK");
    EXPECT_EQ(seen.nameFilters,
              QStringList({"JPEG Files (*.jpg;*.jpeg;*.jpe;*.jfif) (*.jpg *.jpeg *.jpe *.jfif)",
                           "All Pictures (*.jpg;*.jpeg;*.jpe;*.jfif;*.png) (*.jpg *.jpeg *.jpe "
                           "*.jfif *.png)",
                           "All Files (*.*) (*)"}));
    EXPECT_TRUE(seen.hideDetails);
    EXPECT_EQ(seen.shownFilters, QStringList({"JPEG Files (*.jpg;*.jpeg;*.jpe;*.jfif)",
                                              "All Pictures (*.jpg;*.jpeg;*.jpe;*.jfif;*.png)",
                                              "All Files (*.*)"}));
    EXPECT_EQ(seen.fileMode, QFileDialog::ExistingFile);
    EXPECT_EQ(seen.parent, &d.dialog);
}

TEST_F(BrowseTest, StartsFromTheTypedFolderOrFile) {
    d.edit->setText(folder.path() + "/");
    EXPECT_EQ(Browse(std::nullopt).directory, folder.path());

    d.edit->setText(picture);
    const SeenDialog seen = Browse(std::nullopt);
    EXPECT_EQ(seen.directory, folder.path());
    EXPECT_EQ(seen.selected, QStringList({picture}));
}

TEST_F(BrowseTest, AcceptedFileReplacesTheTextCancelKeepsIt) {
    d.edit->setText("not a file at all");
    Browse(std::nullopt);
    EXPECT_EQ(d.edit->text(), "not a file at all");

    Browse(picture);
    EXPECT_EQ(d.edit->text(), QDir::toNativeSeparators(picture));
}

} // namespace
} // namespace glintwell
