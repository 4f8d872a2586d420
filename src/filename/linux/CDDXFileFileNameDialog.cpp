#include "CDDXFileFileNameDialog.h"

#include <QDir>
#include <QFileInfo>

#include "CGetFilenameControl.h"
#include "FileDialogFilter.h"

namespace glintwell {
namespace {

bool HasWildcard(const QString& name) {
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

} // namespace

CDDXFileFileNameDialog::CDDXFileFileNameDialog(bool bOpenFileDialog, const QString& lpszDefExt,
                                               const QString& lpszFileName, std::uint32_t dwFlags,
                                               const QString& lpszFilter, QWidget* pParentWnd,
                                               std::uint32_t dwSize, bool bVistaStyle)
    : QFileDialog(pParentWnd), m_dwFlags(dwFlags), m_dwSize(dwSize), m_bVistaStyle(bVistaStyle) {
    setAcceptMode(bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    setFileMode(bOpenFileDialog ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!bVistaStyle)
        setOption(QFileDialog::DontUseNativeDialog, true);
    if (!lpszDefExt.isEmpty())
        setDefaultSuffix(lpszDefExt);

    // The user reads the descriptions exactly as the filter list gives them.
    setOption(QFileDialog::HideNameFilterDetails, true);
    const QStringList filters = QtNameFilters(ParseFileDialogFilter(lpszFilter));
    if (!filters.isEmpty())
        setNameFilters(filters);

    // Start where the initial name points: its folder, and the file itself if it names one.
    if (!lpszFileName.isEmpty()) {
        const QString path = QDir::fromNativeSeparators(lpszFileName);
        const QFileInfo info(path);
        const QString folder = info.path();
        const QString name = info.fileName();
        if (QFileInfo(folder).isDir())
            setDirectory(folder);
        if (!name.isEmpty() && !HasWildcard(name))
            selectFile(name);
    }
}

CDDXFileFileNameDialog::~CDDXFileFileNameDialog() = default;

void CDDXFileFileNameDialog::OnInitDone() {
    if (m_pFilenameControl != nullptr && !m_pFilenameControl->m_sOKButtonText.isEmpty())
        setLabelText(QFileDialog::Accept, m_pFilenameControl->m_sOKButtonText);
}

QString CDDXFileFileNameDialog::GetPathName() const {
    const QStringList files = selectedFiles();
    if (files.isEmpty() || files.front().isEmpty())
        return {};
    return QDir::toNativeSeparators(QFileInfo(files.front()).absoluteFilePath());
}

} // namespace glintwell
