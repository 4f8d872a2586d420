#pragma once

#include <functional>

class QDialog;

namespace glintwell {

// Every modal window of the program (message boxes, the file dialog, the About box) is run
// through RunModal, so that a test can answer it in place of a user: the runner it installs
// gets the prepared window and returns the result that a user's answer would give.
using ModalRunner = std::function<int(QDialog& dialog)>;

// Runs `dialog` modally (its exec()) or hands it to the installed runner.
int RunModal(QDialog& dialog);

// Installs `runner` for every later RunModal on any thread; an empty runner restores exec().
void SetModalRunner(ModalRunner runner);

// Installs a runner for its own lifetime and puts the previous one back afterwards.
class ScopedModalRunner {
public:
    explicit ScopedModalRunner(ModalRunner runner);
    ~ScopedModalRunner();
    ScopedModalRunner(const ScopedModalRunner&) = delete;
    ScopedModalRunner& operator=(const ScopedModalRunner&) = delete;

private:
    ModalRunner previous_;
};

} // namespace glintwell
