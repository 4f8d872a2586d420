/*
 * Sets up the program's names and icon, fills in the dialog's environment and runs the dialog
 * until it closes. With a simulated type set, the environment points into objects held by this
 * class, so their order of creation and release matters.
 */
#include "CQVGlintwellApp.h"

#include <QApplication>
#include <QMessageBox>

#include "CQVGlintwellDlg.h"
#include "EndSignalNotifier.h"
#include "ModalRunner.h"
#include "ProgramIcon.h"
#include "SimulatedConnection.h"
#include "SimulatedWriterStore.h"
#include "UserSettings.h"

namespace glintwell {

CQVGlintwellApp::CQVGlintwellApp() = default;

CQVGlintwellApp::~CQVGlintwellApp() = default;

void CQVGlintwellApp::SetRegistryKey() {
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvale L.L.C."));
    QCoreApplication::setApplicationName(QString::fromStdString(platform::ProgramName()));
}

SimulatedWriter* CQVGlintwellApp::Simulated() const {
    return m_simulated ? &m_simulated->Writer() : nullptr;
}

bool CQVGlintwellApp::InitInstance() {
    // Comes before the dialog is made, because the dialog reads its settings from the store these
    // names select.
    SetRegistryKey();
    QApplication::setWindowIcon(ProgramIcon());

    CQVGlintwellDlg::Environment environment;
    environment.transport = m_transport;
    if (m_simulateType) {
        m_simulated = std::make_unique<SimulatedConnection>(*m_simulateType);
        m_store = std::make_unique<SimulatedWriterStore>(SimulatedWriterStore::UserFolder(),
                                                         *m_simulateType);
        // A note does not stop the start: it is shown, without a parent as there is no window yet,
        // and the run goes on.
        if (const std::string note = m_store->Attach(m_simulated->Writer(), m_simulateFresh);
            !note.empty())
        {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Glintwell"),
                            QString::fromStdString(note), QMessageBox::Ok);
            box.setTextFormat(Qt::PlainText);
            RunModal(box);
        }
        // Replaces the transport given by UseTransport. Both pointers belong to m_simulated, so
        // the dialog must be gone before that is reset; the block around the dialog sees to it.
        environment.transport = &m_simulated->Transport();
        environment.clock = &m_simulated->WaitClock();
        environment.simulatedWriter = *m_simulateType;
    }
    environment.picture = m_picture;
    {
        CQVGlintwellDlg dialog(std::move(environment));
        // A session that ends or a `kill` while a picture is written waits for the picture.
        const EndSignalNotifier ending;
        // The notifier is declared after the dialog and so destroyed before it; no end request can
        // reach a dialog that is gone.
        QObject::connect(&ending, &EndSignalNotifier::EndRequested, &dialog,
                         &CQVGlintwellDlg::EndProgram);
        RunModal(dialog); // how it ended does not matter
    }
    // The writer goes before the store that was attached to it, so the store is there for as long
    // as the writer is.
    m_simulated.reset();
    m_store.reset();
    return false;
}

} // namespace glintwell
