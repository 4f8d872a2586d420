#pragma once

#include <QFileDialog>

namespace glintwell {

// The file-open dialog of a file-name field: an existing file, picked with the field's
// filter list, starting where the field's text points.
class CDDXFileFileNameDialog : public QFileDialog {
    Q_OBJECT
public:
    // `initialName`: its folder part is where the dialog starts, and a name part without
    // wildcards is preselected. `filter`: the filter list as "description|patterns|...||".
    CDDXFileFileNameDialog(const QString& initialName, const QString& filter, QWidget* parent);
    ~CDDXFileFileNameDialog() override;

    // The chosen file's full path; "" when none was chosen.
    QString GetPathName() const;
};

} // namespace glintwell
