/*
 * Runs the job named in a recording's header over the transport it is handed and sums up the end
 * in one line of text. The header's job text picks an identify, a load or a restore, and a load is
 * also given the layout kept in the header. When the header asks for verifying, a read-back check
 * is hooked into the workflow, and its result is added after the outcome.
 */
#include "RecordedJob.h"

#include <optional>

#include "LoadWorkflow.h"
#include "ReadBack.h"
#include "RestoreWorkflow.h"
#include "WriterIdentity.h"

namespace glintwell {
namespace {

const char* OutcomeName(LoadOutcome outcome) {
    switch (outcome) {
    case LoadOutcome::Loaded:
        return "done";
    case LoadOutcome::NotConnected:
        return "no writer";
    case LoadOutcome::Refused:
        return "refused by the writer's type";
    case LoadOutcome::Stopped:
        return "stopped";
    case LoadOutcome::EraseFailed:
        return "erase failed";
    case LoadOutcome::WriteFailed:
        return "write failed";
    // In a restore, the outcomes that land here, such as NotConfirmed, BackupUnusable or
    // WriterLost, are all set before the erase is sent, so the picture on the writer is untouched.
    default:
        return "ended before the writer was written";
    }
}

std::string Checked(const std::optional<ReadBackResult>& read) {
    // Empty when no check was set or when it never ran: WriteBlocks calls it only once the last
    // byte has been sent.
    if (!read)
        return {};
    return read->kind == ReadBackResult::Kind::Same ? ", read back unchanged"
                                                    : ", read back: " + ReadBackMessage(*read);
}

} // namespace

void RecordLayout(RecordingHeader& header, const FitChoice& choice) {
    header.layout = {{kLayoutKeys[0], FitModeText(choice.mode)},
                     {kLayoutKeys[1], MarginColourText(choice.margin)},
                     {kLayoutKeys[2], DitherModeText(choice.dither)}};
}

std::optional<FitChoice> RecordedLayout(const RecordingHeader& header) {
    if (header.layout.empty())
        return std::nullopt;
    FitChoice choice;
    for (const auto& [key, text] : header.layout) {
        if (key == kLayoutKeys[0]) {
            // Text that does not parse leaves this field at FitChoice's default, and an unknown
            // key is passed over, so one odd entry does not cost the others.
            if (const auto mode = ParseFitMode(text))
                choice.mode = *mode;
        } else if (key == kLayoutKeys[1]) {
            if (const auto colour = ParseMarginColour(text))
                choice.margin = *colour;
        } else if (key == kLayoutKeys[2]) {
            if (const auto dither = ParseDitherMode(text))
                choice.dither = *dither;
        }
    }
    return choice;
}

RecordedJobEnd RunRecordedJob(const RecordingHeader& header, UsbTransport& transport,
                              RecordedJobParts& parts) {
    // Filled through the lambda's reference while Run is under way, so it must outlive the
    // workflow and be looked at only after Run returns.
    std::optional<ReadBackResult> read;
    const WrittenCheck check = [&read](CCorvaUsb& link, std::uint32_t address,
                                       std::span<const std::uint8_t> image) {
        read = ReadBackAndCompare(link, address, image);
    };
    if (header.job == "identify") {
        const WriterIdentity id = IdentifyWriter(transport, parts.clock);
        if (!id.opened)
            return {true, "identify: no writer"};
        if (!id.identified)
            return {true, "identify: the writer did not identify itself"};
        return {true, "identify: type " + std::to_string(id.writerType) +
                          (id.target.accepted ? ", takes a splash picture" : ", takes none")};
    }
    if (header.job == "load") {
        LoadWorkflow load(parts.log, parts.settings, parts.file, transport, parts.clock);
        load.SetBackupFolder(&parts.backups);
        load.SetFitChoice(RecordedLayout(header));
        if (header.verify)
            load.SetWrittenCheck(check);
        const LoadOutcome outcome = load.Run(parts.ui);
        // A load that wrote everything and compared equal gives "load: done, read back unchanged".
        return {true, std::string("load: ") + OutcomeName(outcome) + Checked(read)};
    }
    if (header.job == "restore") {
        RestoreWorkflow restore(parts.log, parts.backups, parts.file, transport, parts.clock);
        if (header.verify)
            restore.SetWrittenCheck(check);
        const LoadOutcome outcome = restore.Run(parts.ui);
        return {true, std::string("restore: ") + OutcomeName(outcome) + Checked(read)};
    }
    return {false, {}};
}

} // namespace glintwell
