#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "CQVGlintwellDlg.h"
#include "GuiTestSupport.h"
#include "ModalRunner.h"
#include "QtSettingsStore.h"
#include "UsbTransport.h"
#include "UserSettings.h"

namespace glintwell::test {

// A message box as it came up, with what the window looked like behind it.
struct SeenBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString statusBehind;
    bool windowTookInput = true;
    bool parentIsWindow = false;
    QString logAtThatTime;
    // A question's buttons and its default one.
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Holds off shutdown only in name: notes each Hold ("hold") and Release ("release"), so the
// tests never reach the machine's login manager.
class NotedShutdownHoldOff final : public ShutdownHoldOff {
public:
    explicit NotedShutdownHoldOff(std::shared_ptr<std::vector<std::string>> notes)
        : notes_(std::move(notes)) {}
    bool Hold() override {
        notes_->push_back("hold");
        held_ = true;
        return true;
    }
    void Release() override {
        notes_->push_back("release");
        held_ = false;
    }
    bool IsHeld() const override { return held_; }

private:
    std::shared_ptr<std::vector<std::string>> notes_;
    bool held_ = false;
};

// The user's data folder (where backups are kept) set to `path` for as long as this lives.
class ScopedDataFolder {
public:
    explicit ScopedDataFolder(const QString& path)
        : wasSet_(qEnvironmentVariableIsSet("XDG_DATA_HOME")), old_(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(path));
    }
    ~ScopedDataFolder() {
        if (wasSet_)
            qputenv("XDG_DATA_HOME", old_);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    ScopedDataFolder(const ScopedDataFolder&) = delete;
    ScopedDataFolder& operator=(const ScopedDataFolder&) = delete;

private:
    bool wasSet_;
    QByteArray old_;
};

// A main dialog on its own settings file and log folder, with a fake clock and a noted
// hold on shutdown, whose message boxes are answered at once and recorded.
class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir(folder.path()).mkpath("Documents"));
        settingsFile = folder.filePath("settings.ini");
        logFolder = folder.filePath("Documents");
        runner = std::make_unique<ScopedModalRunner>([this](QDialog& d) { return Answer(d); });
    }

    void TearDown() override {
        dialog.reset();
        runner.reset();
    }

    CQVGlintwellDlg::Environment Environment() {
        CQVGlintwellDlg::Environment env;
        env.clock = &clock;
        env.transport = writerTransport;
        const QString file = settingsFile;
        env.openSettings = [file]() -> std::unique_ptr<SettingsStore> {
            return platform::QtSettingsStore::InFile(file.toStdString());
        };
        env.logFolder = logFolder.toStdString();
        env.previewDelay = std::chrono::milliseconds(0); // no waiting for the field to rest
        env.newShutdownHoldOff = [notes = shutdownNotes] {
            return std::make_unique<NotedShutdownHoldOff>(notes);
        };
        return env;
    }

    // Makes and shows the dialog, the active window.
    CQVGlintwellDlg& Open() { return Open(std::make_unique<CQVGlintwellDlg>(Environment())); }
    CQVGlintwellDlg& Open(std::unique_ptr<CQVGlintwellDlg> made) {
        dialog = std::move(made);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        return *dialog;
    }

    std::string StoredSourceFile() const {
        return platform::QtSettingsStore::InFile(settingsFile.toStdString())->ReadSourceFile();
    }
    void StoreSourceFile(const std::string& path) {
        platform::QtSettingsStore::InFile(settingsFile.toStdString())->WriteSourceFile(path);
    }

    QString LogText() const {
        QFile log(QDir(logFolder).filePath("QVUpdate.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll());
    }

    // What a dismissed box hands back; other windows (About, file dialog) go to `other`.
    virtual int Answer(QDialog& d) {
        if (auto* box = qobject_cast<QMessageBox*>(&d)) {
            SeenBox seen;
            seen.caption = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            seen.parentIsWindow = dialog != nullptr && box->parentWidget() == dialog.get();
            if (dialog != nullptr) {
                if (dialog->Status() != nullptr)
                    seen.statusBehind = dialog->Status()->text();
                seen.windowTookInput = dialog->LoadButton()->isEnabled() ||
                                       dialog->QuitButton()->isEnabled() ||
                                       dialog->FileName().Edit()->isEnabled();
            }
            seen.logAtThatTime = LogText();
            boxes.push_back(seen);
            if (whileBoxShown)
                whileBoxShown(*box);
            if (box->standardButtons() & QMessageBox::Yes) {
                boxes.back().buttons = box->standardButtons();
                boxes.back().defaultButton = box->defaultButton() == nullptr
                                                 ? QMessageBox::NoButton
                                                 : box->standardButton(box->defaultButton());
                if (!questionAnswers.empty()) {
                    const QMessageBox::StandardButton answer = questionAnswers.front();
                    questionAnswers.pop_front();
                    return static_cast<int>(answer);
                }
                return static_cast<int>(questionAnswer);
            }
            return static_cast<int>(QMessageBox::Ok);
        }
        if (other)
            return other(d);
        return static_cast<int>(QDialog::Rejected);
    }

    std::shared_ptr<std::vector<std::string>> shutdownNotes =
        std::make_shared<std::vector<std::string>>();
    QTemporaryDir folder;
    QString settingsFile;
    QString logFolder;
    FakeClock clock;
    UsbTransport* writerTransport = nullptr; // the window's link to a writer; none: no writer
    std::vector<SeenBox> boxes;
    std::function<void(QMessageBox&)> whileBoxShown;
    QMessageBox::StandardButton questionAnswer = QMessageBox::No; // a Yes/No box's answer
    std::deque<QMessageBox::StandardButton> questionAnswers;      // the next ones' answers first
    std::function<int(QDialog&)> other;
    std::unique_ptr<ScopedModalRunner> runner;
    std::unique_ptr<CQVGlintwellDlg> dialog;
};

} // namespace glintwell::test
