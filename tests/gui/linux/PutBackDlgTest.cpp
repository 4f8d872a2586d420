// Put Back's chooser on its own, offscreen: the thumbnails with their captions, the one on
// the writer not to be chosen, and what Enter, a double click and Put Back do.

#include <gtest/gtest.h>

#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <vector>

#include "BackupThumbnail.h"
#include "PutBackDlg.h"

namespace glintwell::test {
namespace {

BackupChoice Choice(const char* date, bool first, bool onWriter, std::uint8_t red) {
    BackupChoice choice;
    choice.path = std::string("backups/") + date + ".bin";
    choice.dateText = date;
    choice.first = first;
    choice.onWriter = onWriter;
    choice.thumbnail.usable = true;
    choice.thumbnail.width = kThumbnailWidth;
    choice.thumbnail.height = kThumbnailHeight;
    choice.thumbnail.rgb.assign(std::size_t{kThumbnailWidth} * kThumbnailHeight * 3, 0);
    for (std::size_t i = 0; i < choice.thumbnail.rgb.size(); i += 3)
        choice.thumbnail.rgb[i] = red;
    return choice;
}

// Newest first: the newest is on the writer, the oldest the first kept.
std::vector<BackupChoice> Choices() {
    return {Choice("2026-12-18 09:00:00", false, true, 200),
            Choice("2026-12-17 09:00:00", false, false, 120),
            Choice("2026-12-16 09:00:00", true, false, 40)};
}

TEST(PutBackDlgTest, ShowsEachPictureWithItsDateAndNotesAndOffersOnlyThoseNotOnTheWriter) {
    const std::vector<BackupChoice> choices = Choices();
    PutBackDlg dlg(choices);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Put Back Previous Picture");
    QListWidget* list = dlg.List();
    EXPECT_EQ(list->viewMode(), QListView::IconMode);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), "2026-12-18 09:00:00\nnow on the writer");
    EXPECT_EQ(list->item(1)->text(), "2026-12-17 09:00:00");
    EXPECT_EQ(list->item(2)->text(), "2026-12-16 09:00:00\nfirst kept, most likely the maker's");
    EXPECT_FALSE(list->item(0)->flags() & Qt::ItemIsSelectable);
    EXPECT_FALSE(list->item(0)->flags() & Qt::ItemIsEnabled);
    // Each thumbnail is the picture itself.
    for (int row = 0; row < 3; ++row) {
        const QImage shown = list->item(row)->icon().pixmap(QSize(160, 96)).toImage();
        ASSERT_EQ(shown.size(), QSize(160, 96));
        EXPECT_EQ(qRed(shown.pixel(80, 48)),
                  choices[static_cast<std::size_t>(row)].thumbnail.rgb[0]);
    }

    // The newest that can be put back starts chosen; the one on the writer cannot be.
    EXPECT_EQ(dlg.Chosen(), std::optional<std::size_t>(1));
    EXPECT_TRUE(dlg.PutBackButton()->isEnabled());
    list->setCurrentRow(0);
    list->item(0)->setSelected(true);
    EXPECT_EQ(dlg.Chosen(), std::nullopt);
    EXPECT_FALSE(dlg.PutBackButton()->isEnabled());
    list->setCurrentRow(2);
    EXPECT_EQ(dlg.Chosen(), std::optional<std::size_t>(2));
    EXPECT_TRUE(dlg.PutBackButton()->isEnabled());
    dlg.PutBackButton()->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Chosen(), std::optional<std::size_t>(2));
}

TEST(PutBackDlgTest, EnterCancelsAndADoubleClickOnAPictureThatCanBePutBackChoosesIt) {
    const std::vector<BackupChoice> choices = Choices();
    {
        PutBackDlg dlg(choices);
        dlg.show();
        QTest::keyClick(dlg.List(), Qt::Key_Return);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    {
        PutBackDlg dlg(choices);
        dlg.show();
        // A double click on the one on the writer does nothing.
        emit dlg.List()->itemDoubleClicked(dlg.List()->item(0));
        EXPECT_TRUE(dlg.isVisible());
        dlg.List()->setCurrentRow(2);
        emit dlg.List()->itemDoubleClicked(dlg.List()->item(2));
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.Chosen(), std::optional<std::size_t>(2));
    }
}

} // namespace
} // namespace glintwell::test
