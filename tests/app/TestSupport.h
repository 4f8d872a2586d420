#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Clock.h"
#include "ScriptedAllocator.h"
#include "LoadUserInterface.h"
#include "LoadWorkflow.h"
#include "SettingsStore.h"

namespace glintwell::test {

// Local time is UTC in these tests, so the log's time stamps can be compared as text.
inline void UseUtc() {
#if defined(_WIN32)
    ::_putenv_s("TZ", "UTC");
    ::_tzset();
#else
    ::setenv("TZ", "UTC", 1);
    ::tzset();
#endif
}

// Settings kept in memory, for the job's tests; the platforms' stores have tests of their own.
class MemorySettingsStore final : public SettingsStore {
public:
    std::string ReadText(const std::string& section, const std::string& entry) const override {
        const auto found = values_.find({section, entry});
        return found == values_.end() ? std::string() : found->second;
    }
    void WriteText(const std::string& section, const std::string& entry,
                   const std::string& text) override {
        values_[{section, entry}] = text;
    }

private:
    std::map<std::pair<std::string, std::string>, std::string> values_;
};

// 2026-07-04 13:05:09 UTC.
inline Clock::TimePoint SomeMoment() {
    return Clock::TimePoint(std::chrono::seconds(1783170309));
}

// A clock that only pretends to sleep: the time moves on by exactly what was asked.
class FakeClock final : public Clock {
public:
    explicit FakeClock(TimePoint start = SomeMoment()) : now_(start) {}
    TimePoint Now() override { return now_; }
    void SleepFor(std::chrono::milliseconds duration) override {
        sleeps.push_back(duration);
        now_ += duration;
    }
    void Advance(std::chrono::milliseconds duration) { now_ += duration; }

    std::vector<std::chrono::milliseconds> sleeps;

private:
    TimePoint now_;
};

// One thing the job did to the user, in order.
struct UiEvent {
    enum Kind { Status, Message, ReadName, Progress } kind;
    std::string text;    // status or message text
    std::string caption; // message caption
    MessageIcon icon = MessageIcon::None;
    std::uint32_t done = 0;
    std::uint32_t total = 0;
};

// Records everything the job shows, and answers the file-name reads from a list (the last
// answer repeats).
class RecordingUi final : public LoadUserInterface {
public:
    explicit RecordingUi(std::vector<std::string> names = {}) : names_(std::move(names)) {}

    void SetStatusText(const std::string& text) override {
        events.push_back({UiEvent::Status, text, {}, MessageIcon::None, 0, 0});
    }
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override {
        if (onMessage)
            onMessage(text);
        events.push_back({UiEvent::Message, text, caption, icon, 0, 0});
        messagesWhileWriting += writing ? 1 : 0;
    }
    std::string ReadFileName() override {
        events.push_back({UiEvent::ReadName, {}, {}, MessageIcon::None, 0, 0});
        if (names_.empty())
            return {};
        const std::size_t i = std::min(reads_++, names_.size() - 1);
        return names_[i];
    }
    void ReportProgress(std::uint32_t done, std::uint32_t total) override {
        events.push_back({UiEvent::Progress, {}, {}, MessageIcon::None, done, total});
    }
    void WritingPicture(bool writing) override {
        writingChanges.push_back({writing, events.size()});
        this->writing = writing;
    }
    bool GoOnWithoutBackup(const std::string& why) override {
        noBackupAsked.push_back(why);
        return goOnWithoutBackup;
    }
    std::optional<std::size_t> ChooseBackup(const std::vector<BackupChoice>& choices) override {
        offered.push_back(choices);
        return chosen;
    }

    std::vector<UiEvent> Of(UiEvent::Kind kind) const {
        std::vector<UiEvent> out;
        for (const UiEvent& e : events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
    std::vector<std::string> Statuses() const {
        std::vector<std::string> out;
        for (const UiEvent& e : Of(UiEvent::Status))
            out.push_back(e.text);
        return out;
    }

    std::vector<UiEvent> events;
    std::function<void(const std::string&)> onMessage; // sees each message as it is shown
    // Each WritingPicture call: its value and how many events had been recorded before it.
    struct WritingChange {
        bool writing;
        std::size_t atEvent;
        bool operator==(const WritingChange&) const = default;
    };
    std::vector<WritingChange> writingChanges;
    bool writing = false;
    int messagesWhileWriting = 0;
    // Each "no backup, go on?" question's reason, and the answer given.
    std::vector<std::string> noBackupAsked;
    bool goOnWithoutBackup = false;
    // The backups each restore without a file offered, and the answer given.
    std::vector<std::vector<BackupChoice>> offered;
    std::optional<std::size_t> chosen = 0;

private:
    std::vector<std::string> names_;
    std::size_t reads_ = 0;
};

} // namespace glintwell::test
