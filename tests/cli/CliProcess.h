#pragma once

// Runs glintwell-cli as a separate process, the way a user runs it.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

namespace glintwell::test {

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// `glintwell-cli ARGS...` in `workDir` (the current folder when empty) with `env` (this
// process's environment when empty); a run that does not end normally within a minute is
// a test failure.
inline CliResult RunCli(const QStringList& args, const QString& workDir = {},
                        const QProcessEnvironment& env = {}) {
    QProcess process;
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(QStringLiteral(GLINTWELL_CLI_PATH), args);
    CliResult r;
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "glintwell-cli did not finish normally";
        process.kill();
        process.waitForFinished();
        return r;
    }
    r.status = process.exitCode();
    r.out = process.readAllStandardOutput().toStdString();
    r.err = process.readAllStandardError().toStdString();
    return r;
}

inline QByteArray ReadWholeFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace glintwell::test
