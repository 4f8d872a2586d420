/*
 * Splits a one-string filter list into entries and writes entries out as the name filters Qt's
 * file dialog takes.
 */
#include "FileDialogFilter.h"

namespace glintwell {

QList<FileDialogFilterEntry> ParseFileDialogFilter(const QString& filter) {
    QList<FileDialogFilterEntry> entries;
    // The list ends at the first empty part ("||"), like a double zero at the end.
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Takes the parts in pairs. "A|*.a||" splits into "A", "*.a" and two empty parts: the first
    // pair becomes an entry, and the empty description of the second ends the loop.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& patterns = parts[i + 1];
        if (description.isEmpty())
            break;
        FileDialogFilterEntry entry;
        entry.description = description;
        for (const QString& pattern : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            if (!trimmed.isEmpty())
                entry.patterns.append(trimmed);
        }
        // Patterns of only blanks or semicolons end the whole list here; entries after them are
        // not read.
        if (entry.patterns.isEmpty())
            break;
        entries.append(entry);
    }
    return entries;
}

QStringList QtNameFilters(const QList<FileDialogFilterEntry>& entries) {
    QStringList filters;
    for (const FileDialogFilterEntry& entry : entries) {
        QStringList patterns;
        for (const QString& pattern : entry.patterns)
            patterns.append(pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
        // "All Files (*.*)" with the pattern "*.*" becomes "All Files (*.*) (*)"; the added last
        // parentheses carry the patterns.
        filters.append(entry.description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')'));
    }
    return filters;
}

} // namespace glintwell
