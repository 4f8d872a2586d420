/*
 * Checks the file name field, its completion, its browse button and the filter text behind the
 * browse dialog. The field and filter tests call the classes and functions directly, with a
 * temporary folder where real names must be matched. The BrowseTest cases click the real button
 * instead: a ScopedModalRunner answers the dialog that comes up and copies its state into a
 * SeenDialog. The checks run after the dialog has been answered, so whatever they need has to be
 * copied while it is up.
 */
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

#include "CDDXFileFileNameDialog.h"
#include "CGetFilenameControl.h"
#include "FileDialogFilter.h"
#include "HomeFolderCompleter.h"
#include "ModalRunner.h"

namespace glintwell {
namespace {

TEST(FilenameControl, AnEditAndItsBrowseButtonThatFollowItInTabOrderAndEnabling) {
    QDialog dialog;
    auto* control = new CGetFilenameControl(&dialog);
    // Showing the dialog lays out its children, which the width comparison below needs.
    dialog.show();
    EXPECT_EQ(control->BrowseButton()->text(), "...");
    EXPECT_EQ(control->BrowseButton()->toolTip(), "Browse...");
    EXPECT_EQ(control->Edit()->nextInFocusChain(), control->BrowseButton());
    EXPECT_LT(control->BrowseButton()->width(), control->Edit()->width());
    control->setEnabled(false);
    EXPECT_FALSE(control->Edit()->isEnabled());
    EXPECT_FALSE(control->BrowseButton()->isEnabled());
    control->setEnabled(true);
    EXPECT_TRUE(control->BrowseButton()->isEnabled());
}

// A name that is not UTF-8 is shown as best it can be and handed out byte for byte until
// the user edits it.
TEST(FilenameControl, ANameThatIsNotUtf8KeepsItsBytes) {
    CGetFilenameControl control;
    // The byte E9 is not valid UTF-8 here: it would have to start a three-byte sequence, but a dot
    // follows. The dot also ends the hex escape in the literal, where a hex digit would have been
    // taken into it.
    control.SetFileName("/pictures/caf\xE9.jpg");
    EXPECT_EQ(control.FileName(), "/pictures/caf\xE9.jpg");
    EXPECT_TRUE(control.GetWindowText().startsWith("/pictures/caf"));
    // Moving to the end without marking makes the backspace delete one character, the final "g".
    // From then on the name comes from the shown text, no longer from the bytes that were set.
    control.Edit()->end(false);
    control.Edit()->backspace();
    EXPECT_EQ(control.FileName(), control.GetWindowText().toStdString());
    control.SetFileName("/pictures/plain.jpg");
    EXPECT_EQ(control.GetWindowText(), "/pictures/plain.jpg");
    control.SetWindowText("/typed.jpg");
    EXPECT_EQ(control.FileName(), "/typed.jpg");
}

// Completion from the file system, after an absolute path and after "~/" alike; the "~/"
// stays in what is completed.
TEST(FilenameControl, CompletesPathsAlsoAfterTheHomeFolder) {
    QTemporaryDir home;
    // The folder has to exist, as a file system model gives an invalid index for a path that is
    // not there.
    ASSERT_TRUE(QDir(home.path()).mkpath("Pictures"));
    CGetFilenameControl control;
    control.SetHomeFolder(home.path());
    QCompleter* completer = control.Completer();
    ASSERT_NE(completer, nullptr);
    EXPECT_EQ(control.Edit()->completer(), completer);
    auto* files = dynamic_cast<HomeFolderCompleter*>(completer);
    ASSERT_NE(files, nullptr);
    const QString pictures = home.path() + "/Pictures";
    // "~/" is looked up in the home folder, and what is completed keeps it. (The completer
    // completes what it split last, so the calls go one after the other.)
    const QStringList absolute = completer->splitPath(home.path() + "/Pic");
    EXPECT_EQ(completer->splitPath("~/Pic"), absolute);
    EXPECT_EQ(completer->pathFromIndex(files->Model()->index(pictures)), "~/Pictures");
    // Other paths are taken and completed as they are.
    EXPECT_EQ(completer->splitPath(home.path() + "/Pic").last(), "Pic");
    // The same index as before gives another answer: the last split had no "~/", so the full path
    // comes back.
    EXPECT_EQ(completer->pathFromIndex(files->Model()->index(pictures)), pictures);
}

TEST(FileDialogFilter, DescriptionsStayPatternsLetTheRightFilesThrough) {
    // Bars part descriptions from patterns in turn, so this text gives two pairs, and the closing
    // "||" adds no third.
    const auto entries = ParseFileDialogFilter("JPEG Files (*.jpg)|*.jpg|All Files (*.*)|*.*||");
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].description, "JPEG Files (*.jpg)");
    EXPECT_EQ(entries[1].description, "All Files (*.*)");
    // The pattern "*.*" becomes "*", since as a wildcard it would miss names without a dot; the
    // description keeps its own "(*.*)".
    EXPECT_EQ(QtNameFilters(entries),
              QStringList({"JPEG Files (*.jpg) (*.jpg)", "All Files (*.*) (*)"}));
    EXPECT_TRUE(ParseFileDialogFilter("").isEmpty());
    // "Broken" has no patterns after it, so it is dropped and the one whole pair before it
    // remains.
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
        d.dialog.resize(400, 120);
        // The window owns the control as its Qt parent and deletes it, so the pointers kept here
        // must not be deleted.
        d.control = new CGetFilenameControl(&d.dialog);
        d.edit = d.control->Edit();
    }

    // Browses; the runner records the dialog, picks `choose` (if any) and answers.
    SeenDialog Browse(std::optional<QString> choose) {
        SeenDialog seen;
        // The runner has to be in place before the click. It writes to `seen` by reference, so
        // `seen` is declared first and outlives it.
        ScopedModalRunner runner([&](QDialog& dialog) {
            // A reference cast throws std::bad_cast if some other kind of dialog comes up.
            auto& fd = dynamic_cast<CDDXFileFileNameDialog&>(dialog);
            seen.title = fd.windowTitle();
            seen.acceptLabel = fd.labelText(QFileDialog::Accept);
            seen.directory = fd.directory().absolutePath();
            seen.nameFilters = fd.nameFilters();
            seen.selected = fd.selectedFiles();
            seen.hideDetails = fd.testOption(QFileDialog::HideNameFilterDetails);
            seen.fileMode = fd.fileMode();
            seen.parent = fd.parentWidget();
            // This combo box belongs to Qt's own dialog; where there is none, shownFilters stays
            // empty.
            if (auto* types = fd.findChild<QComboBox*>("fileTypeCombo")) {
                for (int i = 0; i < types->count(); ++i)
                    seen.shownFilters.append(types->itemText(i));
            }
            if (!choose)
                return static_cast<int>(QDialog::Rejected);
            fd.selectFile(*choose);
            return static_cast<int>(QDialog::Accepted);
        });
        QTest::mouseClick(d.control->BrowseButton(), Qt::LeftButton);
        return seen;
    }

    QTemporaryDir folder;
    QString picture;
    struct {
        QDialog dialog;
        CGetFilenameControl* control = nullptr;
        QLineEdit* edit = nullptr;
    } d;
};

// Which files each entry of the dialog's filter lets through, whatever the case of their
// names: the first, which the dialog starts with, shows JPEGs and PNGs alike.
TEST(FileDialogFilter, FirstEntryShowsEveryPictureAndJpegEntryEveryJpegName) {
    QTemporaryDir folder;
    const QStringList names = {"a.jpg", "b.JPG", "holiday.jpeg", "c.jpe", "d.jfif",
                               "logo.png", "e.PNG", "notes.txt", "f.gif"};
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const auto entries = ParseFileDialogFilter(CGetFilenameControl::kFilter);
    ASSERT_EQ(entries.size(), 3);
    const QDir dir(folder.path());
    const auto listed = [&](int entry) {
        // entryList ignores case unless QDir::CaseSensitive is given, so "*.jpg" also matches
        // "b.JPG".
        QStringList files = dir.entryList(entries[entry].patterns, QDir::Files, QDir::Name);
        files.sort(Qt::CaseInsensitive);
        return files;
    };
    // Seven of the nine names: notes.txt and f.gif stay out. The JPEG entry also loses the two
    // PNGs, leaving five, and the last entry lists all nine.
    EXPECT_EQ(listed(0), QStringList({"a.jpg", "b.JPG", "c.jpe", "d.jfif", "e.PNG",
                                      "holiday.jpeg", "logo.png"}));
    EXPECT_EQ(listed(1), QStringList({"a.jpg", "b.JPG", "c.jpe", "d.jfif", "holiday.jpeg"}));
    EXPECT_EQ(listed(2).size(), names.size());
}

TEST_F(BrowseTest, TheDialogShowsTitleLabelAndFilters) {
    const SeenDialog seen = Browse(std::nullopt);
    EXPECT_EQ(seen.title, "Please specify a file");
    EXPECT_EQ(seen.acceptLabel, "OK");
    // Each Qt filter is the description followed by its patterns in brackets, hence two pairs of
    // brackets. HideNameFilterDetails cuts the last pair off for display, which leaves the
    // description with its own, as shownFilters checks below.
    EXPECT_EQ(seen.nameFilters,
              QStringList({"Pictures (*.jpg *.jpeg *.png) (*.jpg *.jpeg *.jpe *.jfif *.png)",
                           "JPEG Files (*.jpg;*.jpeg;*.jpe;*.jfif) (*.jpg *.jpeg *.jpe *.jfif)",
                           "All Files (*.*) (*)"}));
    EXPECT_TRUE(seen.hideDetails);
    EXPECT_EQ(seen.shownFilters, QStringList({"Pictures (*.jpg *.jpeg *.png)",
                                              "JPEG Files (*.jpg;*.jpeg;*.jpe;*.jfif)",
                                              "All Files (*.*)"}));
    EXPECT_EQ(seen.fileMode, QFileDialog::ExistingFile);
    EXPECT_EQ(seen.parent, &d.dialog);
}

TEST_F(BrowseTest, StartsFromTheTypedFolderOrFile) {
    // The slash at the end marks a folder to start in; the full file path further down opens its
    // folder with the file selected.
    d.edit->setText(folder.path() + "/");
    EXPECT_EQ(Browse(std::nullopt).directory, folder.path());

    d.edit->setText(picture);
    const SeenDialog seen = Browse(std::nullopt);
    EXPECT_EQ(seen.directory, folder.path());
    EXPECT_EQ(seen.selected, QStringList({picture}));
}

TEST_F(BrowseTest, AcceptedFileReplacesTheTextCancelKeepsIt) {
    // Text that names no file shows that a cancel leaves the field exactly as it was.
    d.edit->setText("not a file at all");
    Browse(std::nullopt);
    EXPECT_EQ(d.edit->text(), "not a file at all");

    Browse(picture);
    EXPECT_EQ(d.edit->text(), QDir::toNativeSeparators(picture));
}

} // namespace
} // namespace glintwell
