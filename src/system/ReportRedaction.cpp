/*
 * Text is cleaned by plain matching, in two independent passes that a caller combines. LogLine
 * cuts a picture's name out of the known message wordings and has Picture number it, while Folders
 * swaps the home path wherever it stands. Only the numbering is remembered between calls, so one
 * object has to serve a whole report. LogLine should see a line before Folders does, since the
 * kept folders are compared with full paths and "~" would no longer match them.
 */
#include "ReportRedaction.h"

#include <algorithm>
#include <cctype>

namespace glintwell {
namespace {

// The activity log's messages that name a picture: the text before and after the name.
struct NamingMessage {
    std::string_view before;
    std::string_view after;
};
constexpr NamingMessage kNamingMessages[] = {
    {"Picture ", " has been loaded."},
    {"Unable to open ", "."},
    {"Unable to read all of ", "."},
    {"Not enough memory to load ", "."},
    {"Not enough memory for image ", "."},
    {"Problem converting image ", "."},
};

// A log line: "<date and time> - <message>".
constexpr std::string_view kMessageMark = " - ";

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool IsSeparator(char c, bool windows) {
    return c == '/' || (windows && c == '\\');
}

} // namespace

// `caseless` decides two things: whether letter case counts in StartsWith, and whether a backslash
// separates folders as "/" does.
ReportRedaction::ReportRedaction(std::string home, std::string standIn, bool caseless,
                                 std::vector<std::string> keptFolders)
    : home_(std::move(home)), standIn_(std::move(standIn)), caseless_(caseless),
      keptFolders_(std::move(keptFolders)) {}

bool ReportRedaction::StartsWith(std::string_view text, std::string_view start) const {
    if (text.size() < start.size())
        return false;
    // The size test above also protects the comparison below, which takes its length from `start`
    // alone and would otherwise read past the end of `text`.
    if (!caseless_)
        return text.substr(0, start.size()) == start;
    return std::equal(start.begin(), start.end(), text.begin(),
                      [](char a, char b) { return Lower(a) == Lower(b); });
}

std::string ReportRedaction::Picture(const std::string& name) {
    // The number is worked out before the insertion, and emplace leaves a known name as it was. So
    // a.jpg, b.jpg, a.jpg give 1, 2, 1 with no gaps.
    const auto [it, added] = pictures_.emplace(name, pictures_.size() + 1);
    static_cast<void>(added);
    std::string standIn = "picture " + std::to_string(it->second);
    const std::size_t last = name.find_last_of(caseless_ ? "/\\" : "/");
    const std::string_view file =
        std::string_view(name).substr(last == std::string::npos ? 0 : last + 1);
    const std::size_t dot = file.rfind('.');
    // An extension is kept only if it is one to five letters or digits after a dot that is not the
    // first character. "photo.jpeg" keeps ".jpeg" (10 - 5 = 5, within 6); ".profile" and "trip.to
    // Rome" keep nothing, so no part of a name slips through as an extension.
    if (dot != std::string_view::npos && dot > 0 && dot + 1 < file.size() && file.size() - dot <= 6 &&
        std::all_of(file.begin() + static_cast<std::ptrdiff_t>(dot) + 1, file.end(),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
        standIn += std::string(file.substr(dot));
    return standIn;
}

std::string ReportRedaction::LogLine(std::string_view line) {
    // The first mark ends the date, so a later " - " inside a picture's name stays part of the
    // message.
    const std::size_t mark = line.find(kMessageMark);
    if (mark == std::string_view::npos)
        return std::string(line);
    const std::string_view message = line.substr(mark + kMessageMark.size());
    for (const NamingMessage& m : kNamingMessages) {
        // The name must have at least one character. Without the length test "Picture has been
        // loaded." (24 characters) would match both its parts (8 + 17 = 25) by sharing a space,
        // and the subtraction below would wrap round. The line has to come without its newline, or
        // no ending matches.
        if (message.size() <= m.before.size() + m.after.size() || !message.starts_with(m.before) ||
            !message.ends_with(m.after))
            continue;
        std::string name(
            message.substr(m.before.size(), message.size() - m.before.size() - m.after.size()));
        // The command-line tool shows the name in double quotes; they stay, the name goes.
        const bool quoted = name.size() >= 2 && name.front() == '"' && name.back() == '"';
        if (quoted)
            name = name.substr(1, name.size() - 2);
        const bool ours = std::any_of(keptFolders_.begin(), keptFolders_.end(),
                                      [&](const std::string& folder) {
                                          return !folder.empty() && StartsWith(name, folder);
                                      });
        if (ours)
            break;
        const std::string quote = quoted ? "\"" : "";
        return std::string(line.substr(0, mark + kMessageMark.size())) + std::string(m.before) +
               quote + Picture(name) + quote + std::string(m.after);
    }
    return std::string(line);
}

std::string ReportRedaction::Folders(std::string_view text) const {
    // An empty home would match at every position without moving `i` on, and the loop could run
    // for ever.
    if (home_.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (StartsWith(text.substr(i), home_)) {
            const std::size_t after = i + home_.size();
            // The folder itself or a path in it, not a longer name that starts the same.
            const bool whole = after == text.size() || IsSeparator(text[after], caseless_) ||
                               text[after] == '\n' || text[after] == '\r' || text[after] == '"' ||
                               text[after] == ')';
            if (whole) {
                out += standIn_;
                i = after;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

} // namespace glintwell
