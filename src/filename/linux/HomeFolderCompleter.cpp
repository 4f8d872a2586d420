/*
 * Completes file paths and lets a leading "~" stand for the home folder. splitPath expands it for
 * the search and notes that it did; pathFromIndex reads that note to write the completion back
 * with "~".
 */
#include "HomeFolderCompleter.h"

#include <QDir>
#include <QFileSystemModel>

namespace glintwell {

HomeFolderCompleter::HomeFolderCompleter(QObject* parent)
    : QCompleter(parent), m_model(new QFileSystemModel(this)), m_home(QDir::homePath()) {
    // File-system items only, folders and files, never "." and "..".
    m_model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    m_model->setRootPath(QString());
    setModel(m_model);
    setCompletionMode(QCompleter::PopupCompletion);
}

QStringList HomeFolderCompleter::splitPath(const QString& path) const {
    // Only "~" alone or before a slash counts; "~other" is split as it stands.
    m_lastFromHome = path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/"));
    if (!m_lastFromHome)
        return QCompleter::splitPath(path);
    return QCompleter::splitPath(m_home + path.mid(1));
}

QString HomeFolderCompleter::pathFromIndex(const QModelIndex& index) const {
    const QString path = QCompleter::pathFromIndex(index);
    const QString home = QDir::cleanPath(m_home);
    // The slash in the test keeps a sibling folder whole: with home /home/me, /home/me2 must not
    // turn into "~2".
    if (m_lastFromHome && (path == home || path.startsWith(home + QLatin1Char('/'))))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

} // namespace glintwell
