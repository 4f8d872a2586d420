#include "OpenWriter.h"

namespace glintwell {

WriterOpening OpenWriter(CCorvaUsb& link) {
    link.Open();
    if (!link.IsOpen())
        return WriterOpening::NotOpened;
    if (link.Identify() != kResultOk || !link.Identified()) {
        link.Close();
        return WriterOpening::NotAWriter;
    }
    return WriterOpening::Writer;
}

WriterOpening ReopenWriter(CCorvaUsb& link, const IdentifiedWriter& first) {
    if (link.IsOpen())
        link.Close();
    const WriterOpening opening = OpenWriter(link);
    if (opening != WriterOpening::Writer)
        return opening;
    if (link.Writer() != first) {
        link.Close();
        return WriterOpening::OtherWriter;
    }
    return WriterOpening::Writer;
}

std::vector<WriterFound> FindWriters(CCorvaUsb& link, const std::vector<std::string>& locations) {
    UsbBackend& backend = link.Transport().Backend();
    std::vector<WriterFound> found;
    for (const std::string& location : locations) {
        backend.ChooseLocation(location);
        if (OpenWriter(link) != WriterOpening::Writer)
            continue;
        found.push_back({location, link.Writer()});
        // The writer was told nothing but to identify itself, and has answered: it has
        // nothing to finish, so it is let go without the wait a job's end gives it.
        link.Transport().MyWinUsb_Close();
    }
    backend.ChooseLocation({});
    return found;
}

} // namespace glintwell
