/*
 * Builds the chooser for a kept picture: a grid of thumbnails over a Put Back and a Cancel button.
 * Each list item carries the index of its choice, and its selectable flag tells whether it may be
 * put back; the starting selection, the double click and Chosen all test that flag. A change of
 * selection runs UpdatePutBackButton, which enables the button just while Chosen has a value.
 */
#include "PutBackDlg.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "BackupThumbnail.h"
#include "PutBackChoices.h"

namespace glintwell {
namespace {

// The thumbnail as a pixmap; a grey one, of the same size, when there is none.
QPixmap ThumbnailPixmap(const PreviewPicture& thumbnail) {
    // QImage reads width * height * 3 bytes without checking, so a shorter buffer must not reach
    // it: 100 by 50 pixels need 15000 bytes.
    if (!thumbnail.usable || thumbnail.width == 0 || thumbnail.height == 0 ||
        thumbnail.rgb.size() < std::size_t{thumbnail.width} * thumbnail.height * 3) {
        QPixmap empty(static_cast<int>(kThumbnailWidth), static_cast<int>(kThumbnailHeight));
        empty.fill(Qt::gray);
        return empty;
    }
    // The row length is passed because QImage otherwise expects rows padded to 4 bytes: 5 pixels
    // take 15 bytes here, not 16.
    const QImage image(thumbnail.rgb.data(), static_cast<int>(thumbnail.width),
                       static_cast<int>(thumbnail.height), static_cast<int>(thumbnail.width * 3),
                       QImage::Format_RGB888);
    return QPixmap::fromImage(image.copy()); // the image does not own the bytes
}

} // namespace

PutBackDlg::PutBackDlg(const std::vector<BackupChoice>& choices, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Put Back Previous Picture"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("Choose the &picture to put back on your writer. The picture it shows now "
                       "will be erased; a backup of it is kept."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    list_ = new QListWidget(this);
    intro->setBuddy(list_);
    list_->setViewMode(QListView::IconMode);
    list_->setIconSize(
        QSize(static_cast<int>(kThumbnailWidth), static_cast<int>(kThumbnailHeight)));
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setWrapping(true);
    list_->setWordWrap(true);
    // Each picture in a cell wide enough for its longest note on one line.
    const int cellWidth =
        std::max(static_cast<int>(kThumbnailWidth) + 24,
                 fontMetrics().horizontalAdvance(QString::fromUtf8(kFirstKeptNote)) + 16);
    // Room below the thumbnail for the caption: with a line spacing of 15 pixels, 4 * 15 + 16 = 76
    // more.
    const int cellHeight =
        static_cast<int>(kThumbnailHeight) + 4 * fontMetrics().lineSpacing() + 16;
    list_->setGridSize(QSize(cellWidth, cellHeight));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setUniformItemSizes(true);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const BackupChoice& choice = choices[i];
        auto* item = new QListWidgetItem(QIcon(ThumbnailPixmap(choice.thumbnail)),
                                         QString::fromStdString(PutBackCaption(choice)), list_);
        // The index, not the picture, is kept, so Chosen has a meaning only against the same
        // `choices` in the same order.
        item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(i));
        item->setToolTip(QString::fromStdString(choice.path));
        if (choice.onWriter)
            item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
    }
    layout->addWidget(list_, 1);

    auto* buttons = new QDialogButtonBox(this);
    putBack_ = buttons->addButton(QStringLiteral("&Put Back"), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
    // Enter never erases the writer's picture: only Put Back itself does.
    putBack_->setAutoDefault(false);
    // Cancel is the default button, and with auto-default off Put Back does not take over that
    // role when it gets the focus.
    cancel_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(list_, &QListWidget::itemSelectionChanged, this, &PutBackDlg::UpdatePutBackButton);
    // A double click can also land on the greyed item, which must not accept the dialog.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item != nullptr && (item->flags() & Qt::ItemIsSelectable))
            accept();
    });
    // The newest that can be put back starts chosen.
    for (int row = 0; row < list_->count(); ++row) {
        // Takes the first selectable row, which is the newest because `choices` comes newest
        // first. If the first is on the writer, row 1 is chosen.
        if (list_->item(row)->flags() & Qt::ItemIsSelectable) {
            list_->setCurrentRow(row);
            break;
        }
    }
    // Needed for an empty list or one with nothing selectable: no selection change is signalled
    // then, and Put Back must still start disabled.
    UpdatePutBackButton();
    list_->setFocus();
    // Room for four pictures side by side, and a little more than one row.
    list_->setMinimumSize(4 * cellWidth + 2 * list_->frameWidth() + 24,
                          cellHeight + cellHeight / 3);
}

PutBackDlg::~PutBackDlg() = default;

// Reads the selection rather than the current row, since a list can have a current item that is
// not selected.
std::optional<std::size_t> PutBackDlg::Chosen() const {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.size() != 1 || !(selected.front()->flags() & Qt::ItemIsSelectable))
        return std::nullopt;
    return static_cast<std::size_t>(selected.front()->data(Qt::UserRole).toULongLong());
}

void PutBackDlg::UpdatePutBackButton() {
    putBack_->setEnabled(Chosen().has_value());
}

} // namespace glintwell
