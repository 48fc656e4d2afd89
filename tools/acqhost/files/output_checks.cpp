// Output folders made and probed, and files checked, before a
// capture.

#include "tools/acqhost/files/output_checks.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "tools/acqhost/files/file_replace.h"

namespace acqhost {
namespace {

namespace fs = std::filesystem;

// The folder a file of path lies in, as the user would name it.
std::string FolderOf(const std::string &path) {
    const fs::path parent = PathOf(path).parent_path();
    // A bare "frame.png" has an empty parent and gives ".", while "out/frame.png" gives "out".
    return parent.empty() ? std::string(".") : PathText(parent);
}

// Whether a new file can be made in folder: the probe made and removed.
bool TakesNewFiles(const std::string &folder, const std::string &probe, std::string *why) {
    // Opening with "wb" empties a file already there and the removal below deletes it, so probe
    // must be a name that no file worth keeping bears.
    FILE *file = OpenFile(probe, "wb");
    if (file == nullptr) {
        *why = "the folder " + folder + " takes no new files: " + strerror(errno);
        return false;
    }
    // Closed first, since Windows may refuse to remove a file that is still open.
    fclose(file);
    RemoveFile(probe);
    return true;
}

}  // namespace

bool CheckOutputFile(const std::string &path, std::string *error) {
    const std::string folder = FolderOf(path);
    std::error_code asked;
    const fs::file_status folderStatus = fs::status(PathOf(folder), asked);
    std::string why;
    // A status that could not be read counts as not existing too, so the system's reason is added
    // unless it is plain absence.
    if (!fs::exists(folderStatus)) {
        why = "the folder " + folder + " does not exist" +
              (asked && asked != std::errc::no_such_file_or_directory ? " (" + asked.message() + ")"
                                                                      : std::string());
    } else if (!fs::is_directory(folderStatus)) {
        why = folder + " is no folder";
    } else if (fs::is_directory(fs::status(PathOf(path), asked))) {
        // The probe would not notice this, as a temporary beside the folder can still be made.
        why = "it is a folder";
    } else {
        // The result shows in why, which stays empty on success; a file already at path is not
        // opened.
        TakesNewFiles(folder, TemporaryPath(path), &why);
    }
    if (why.empty()) return true;
    *error = "cannot write " + path + ": " + why + "; nothing was captured";
    return false;
}

OutputFolder::~OutputFolder() {
    // Innermost first, because a parent can be removed only once its children are gone.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        std::error_code ignored;
        fs::remove(*it, ignored);  // only when empty
    }
}

bool OutputFolder::Prepare(const std::string &folder, const std::string &probe,
                           std::string *error) {
    std::vector<fs::path> missing;
    std::error_code asked;
    // Climbs to the nearest existing folder: for "a/b/c" with only "a" there, missing becomes
    // "a/b", "a/b/c", the order in which they must be made.
    for (fs::path at = PathOf(folder); !at.empty(); at = at.parent_path()) {
        const fs::file_status status = fs::status(at, asked);
        if (fs::exists(status)) {
            if (!fs::is_directory(status)) {
                *error = "cannot make the folder " + folder + ": " + PathText(at) +
                         " is a file; nothing was captured";
                return false;
            }
            break;
        }
        missing.insert(missing.begin(), at);
        // A root is its own parent, so a missing one would keep the loop going forever.
        if (at == at.parent_path()) break;
    }
    for (const fs::path &at : missing) {
        std::error_code made;
        if (!fs::create_directory(at, made) && made) {
            *error = "cannot make the folder " + PathText(at) + ": " + made.message() +
                     "; nothing was captured";
            return false;
        }
        // Noted one by one, so that if a later step fails the destructor still removes those
        // already made.
        made_.push_back(at);
    }
    std::string why;
    // The probe is opened exactly as given and folder only words the sentence, so probe must be a
    // path inside folder.
    if (!TakesNewFiles(folder, probe, &why)) {
        *error = why + "; nothing was captured";
        return false;
    }
    return true;
}

}  // namespace acqhost
