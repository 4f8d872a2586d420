/*
 * Keeps one process-wide runner behind a mutex and sends dialogs to it, or to exec() while it is
 * empty.
 */
#include "ModalRunner.h"

#include <QDialog>
#include <mutex>
#include <utility>

namespace glintwell {
namespace {

std::mutex& RunnerMutex() {
    static std::mutex mutex;
    return mutex;
}

ModalRunner& Runner() {
    static ModalRunner runner;
    return runner;
}

ModalRunner CurrentRunner() {
    const std::lock_guard<std::mutex> lock(RunnerMutex());
    return Runner();
}

} // namespace

int RunModal(QDialog& dialog) {
    // Works on a copy, so the lock is free while the dialog is open and a runner may itself call
    // RunModal or SetModalRunner.
    const ModalRunner runner = CurrentRunner();
    if (runner)
        return runner(dialog);
    return dialog.exec();
}

void SetModalRunner(ModalRunner runner) {
    const std::lock_guard<std::mutex> lock(RunnerMutex());
    Runner() = std::move(runner);
}

ScopedModalRunner::ScopedModalRunner(ModalRunner runner) : previous_(CurrentRunner()) {
    SetModalRunner(std::move(runner));
}

ScopedModalRunner::~ScopedModalRunner() {
    SetModalRunner(std::move(previous_));
}

} // namespace glintwell
