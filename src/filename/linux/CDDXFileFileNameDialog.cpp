#include "CDDXFileFileNameDialog.h"

#include <QDir>
#include <QFileInfo>

#include "FileDialogFilter.h"

namespace glintwell {
namespace {

bool HasWildcard(const QString& name) {
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

} // namespace

CDDXFileFileNameDialog::CDDXFileFileNameDialog(const QString& initialName, const QString& filter,
                                               QWidget* parent)
    : QFileDialog(parent) {
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);

    // The user reads the descriptions exactly as the filter list gives them.
    setOption(QFileDialog::HideNameFilterDetails, true);
    const QStringList filters = QtNameFilters(ParseFileDialogFilter(filter));
    if (!filters.isEmpty())
        setNameFilters(filters);

    // Start where the initial name points: its folder, and the file itself if it names one.
    if (!initialName.isEmpty()) {
        const QFileInfo info(QDir::fromNativeSeparators(initialName));
        const QString folder = info.path();
        const QString name = info.fileName();
        if (QFileInfo(folder).isDir())
            setDirectory(folder);
        if (!name.isEmpty() && !HasWildcard(name))
            selectFile(name);
    }
}

CDDXFileFileNameDialog::~CDDXFileFileNameDialog() = default;

QString CDDXFileFileNameDialog::GetPathName() const {
    const QStringList files = selectedFiles();
    if (files.isEmpty() || files.front().isEmpty())
        return {};
    return QDir::toNativeSeparators(QFileInfo(files.front()).absoluteFilePath());
}

} // namespace glintwell
