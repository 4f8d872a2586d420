#pragma once

// Runs the job a recording names (a Load, a restore or an identify, with or without the
// read-back check) the way the command-line tool runs it, over a given transport: against
// a replay of the recording, this plays the user's job again without their writer.

#include <optional>
#include <string>

#include "ActivityLog.h"
#include "BackupFolder.h"
#include "Clock.h"
#include "FitChoice.h"
#include "LoadUserInterface.h"
#include "PictureFile.h"
#include "SettingsStore.h"
#include "UsbTransport.h"
#include "WireRecording.h"

namespace glintwell {

// What the job runs with; everything belongs to the caller. The user interface gives the
// job the file it sent (the picture of a Load, the backup of a restore) when it asks.
struct RecordedJobParts {
    ActivityLog& log;
    SettingsStore& settings;
    PictureFile& file;
    BackupFolder& backups;
    LoadUserInterface& ui;
    Clock& clock;
};

// How the job ended, one line ("" when the recording names no job this program knows,
// with `known` false).
struct RecordedJobEnd {
    bool known = true;
    std::string text;
};

// A Load's layout choices into its recording's first line, and back: a recording from
// before they were kept has none (the job then reads them from its settings, as it did).
void RecordLayout(RecordingHeader& header, const FitChoice& choice);
std::optional<FitChoice> RecordedLayout(const RecordingHeader& header);

RecordedJobEnd RunRecordedJob(const RecordingHeader& header, UsbTransport& transport,
                              RecordedJobParts& parts);

} // namespace glintwell
