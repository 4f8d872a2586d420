#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <QDialog>

#include "LoadUserInterface.h"

class QListWidget;
class QPushButton;

namespace glintwell {

// Put Back's chooser: the kept pictures as thumbnails (each as the writer shows it), newest
// first, each with its date and its notes below it ("first kept, most likely the maker's",
// "now on the writer"). The one on the writer is shown greyed and cannot be chosen. The
// newest that can be put back starts chosen; Put Back (or a double click on a picture)
// accepts, Cancel, Escape and Enter reject: nothing is erased by a stray Enter.
class PutBackDlg : public QDialog {
    Q_OBJECT
public:
    // `choices` as the restore offers them (LoadUserInterface::ChooseBackup).
    explicit PutBackDlg(const std::vector<BackupChoice>& choices, QWidget* parent = nullptr);
    ~PutBackDlg() override;

    // The index in `choices` of the picture chosen; nothing while none is.
    std::optional<std::size_t> Chosen() const;

    QListWidget* List() const { return list_; }
    QPushButton* PutBackButton() const { return putBack_; }
    QPushButton* CancelButton() const { return cancel_; }

private:
    void UpdatePutBackButton();

    QListWidget* list_ = nullptr;
    QPushButton* putBack_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace glintwell
