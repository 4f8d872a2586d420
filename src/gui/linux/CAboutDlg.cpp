/*
 * Lays out the fixed-size About box, with the icon, the text and the OK button side by side; OK
 * closes it through QDialog's accept.
 */
#include "CAboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ProgramIcon.h"

namespace glintwell {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Glintwell"));
    setWindowIcon(ProgramIcon());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* icon = new QLabel(this);
    // Drawn for the screen's pixel ratio: at a ratio of 2, 40 x 40 logical pixels need 80 x 80
    // real ones to look sharp.
    icon->setPixmap(ProgramIconPixmap(QSize(40, 40), devicePixelRatioF()));
    auto* text = new QLabel(QStringLiteral("Glintwell: \nVersion 2.0"), this);
    text->setTextFormat(Qt::PlainText);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->addWidget(ok);
    // Takes up the spare height, so OK stays at the top.
    buttonColumn->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addSpacing(8);
    layout->addWidget(text, 1, Qt::AlignTop);
    layout->addSpacing(16);
    layout->addLayout(buttonColumn);
    // Has to come last: the size hint counts only what is in the layout by now.
    setFixedSize(sizeHint());
}

CAboutDlg::~CAboutDlg() = default;

} // namespace glintwell
