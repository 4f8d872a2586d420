#pragma once

#include <QString>
#include <QStringList>

namespace glintwell {

// One entry of a file dialog's filter list: what the user reads, and the patterns it lets
// through.
struct FileDialogFilterEntry {
    QString description;  // "JPEG Files (*.jpg)"
    QStringList patterns; // "*.jpg"
};

// Splits a filter list written as "description|patterns|description|patterns||" (patterns
// separated by ';') into its entries. A trailing entry without patterns is dropped.
QList<FileDialogFilterEntry> ParseFileDialogFilter(const QString& filter);

// The entries as Qt name filters, "description (patterns)", where "*.*" becomes "*" so
// that it lets every file through, dotted name or not. Shown with the file dialog's
// HideNameFilterDetails option the user reads exactly the descriptions.
QStringList QtNameFilters(const QList<FileDialogFilterEntry>& entries);

} // namespace glintwell
