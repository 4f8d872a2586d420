#pragma once

#include <QCompleter>
#include <QString>

class QFileSystemModel;

namespace glintwell {

// Completes file paths from the file system, folders and files, as typed: absolute, and
// also after "~/", which stands for the home folder and stays in the completed text.
class HomeFolderCompleter : public QCompleter {
    Q_OBJECT
public:
    explicit HomeFolderCompleter(QObject* parent = nullptr);

    void SetHomeFolder(const QString& folder) { m_home = folder; }
    QFileSystemModel* Model() const { return m_model; }

    QStringList splitPath(const QString& path) const override;
    QString pathFromIndex(const QModelIndex& index) const override;

private:
    QFileSystemModel* m_model;
    QString m_home;
    mutable bool m_lastFromHome = false; // the text being completed began with "~/"
};

} // namespace glintwell
