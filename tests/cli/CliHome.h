#pragma once

// A home folder of its own for glintwell-cli runs: the activity log, settings, backups and
// recordings land in a temporary folder, named after a user ("kestrel") so that a test can
// look for the user's name in what the program writes.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

#include "CliProcess.h"

namespace glintwell::test {

class CliHome {
public:
    CliHome() : home_(root_.filePath(QStringLiteral("kestrel"))) {
        QDir(root_.path()).mkpath(QStringLiteral("kestrel/Documents"));
    }

    QString Path(const QString& name) const { return QDir(home_).filePath(name); }
    const QString& Home() const { return home_; }
    QString Recordings(bool simulated) const {
        return Path(simulated ? QStringLiteral(".local/share/glintwell/recordings/simulated")
                              : QStringLiteral(".local/share/glintwell/recordings"));
    }

    CliResult Run(const QStringList& args) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_);
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        return RunCli(args, home_, env);
    }

    // The recordings' files in the folder, oldest name first.
    QStringList RecordingFiles(bool simulated) const {
        QStringList files =
            QDir(Recordings(simulated)).entryList({QStringLiteral("*.jsonl")}, QDir::Files,
                                                  QDir::Name);
        for (QString& file : files)
            file = QDir(Recordings(simulated)).filePath(file);
        return files;
    }

private:
    QTemporaryDir root_;
    QString home_;
};

} // namespace glintwell::test
