#pragma once

// What a problem report leaves out unless the user asks for their names to go in: the home
// folder's path, written as its stand-in ("~"), and the names of the user's pictures, each
// written as "picture N" with its extension ("picture 1.jpg"), the same number for the same
// name throughout one report.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace glintwell {

class ReportRedaction {
public:
    // `home` is written as `standIn` (compared without regard to ASCII case when `caseless`,
    // as Windows names are); names in `keptFolders` (the program's own folders, such as the
    // backups') are not pictures of the user's and keep their names.
    ReportRedaction(std::string home, std::string standIn, bool caseless,
                    std::vector<std::string> keptFolders);

    // One line of the activity log with the name of every picture it holds replaced.
    std::string LogLine(std::string_view line);
    // `text` with every path in the home folder written from the stand-in.
    std::string Folders(std::string_view text) const;
    // A picture's stand-in: "picture N" and the extension of `name`'s last part.
    std::string Picture(const std::string& name);

private:
    bool StartsWith(std::string_view text, std::string_view start) const;

    std::string home_;
    std::string standIn_;
    bool caseless_;
    std::vector<std::string> keptFolders_;
    std::map<std::string, std::size_t> pictures_;
};

} // namespace glintwell
