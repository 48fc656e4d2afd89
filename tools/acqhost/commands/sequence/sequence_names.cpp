// Names of sequence files, and an earlier run's files found and
// cleared.

#include "tools/acqhost/commands/sequence/sequence_names.h"

#include <stdio.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "tools/acqhost/files/file_replace.h"

namespace acqhost {
namespace {

namespace fs = std::filesystem;

// Every format a sequence is written in, and the sidecars beside them.
const char *const kSequenceExtensions[] = {".png",     ".tif",      ".tiff", ".raw",
                                           ".ome.tif", ".ome.tiff", ".json", ".raw.json"};

// Makes the names of a sequence's files, recognises them again in a folder and removes them. The
// maker and the recogniser are two halves of one rule (prefix, dash, at least 3 digits, known
// extension), so a change to one needs the same change in the other. The listing functions share
// one folder walk and differ only in the name test they hand it. They return bare names, which the
// removal joins to the folder again.
bool AllDigits(const std::string &text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

int SequenceNameDigits(uint32_t frames) {
    int digits = 1;
    for (uint32_t rest = frames; rest >= 10; rest /= 10) digits += 1;
    // The floor of 3 matches the recogniser, which refuses shorter numbers. A count of 0 also
    // gives 3.
    return std::max(digits, 3);
}

std::string SequenceFileName(const std::string &prefix, uint32_t k, int digits,
                             const std::string &extension) {
    char number[16];
    // The width is a minimum, so a larger k is never cut short. The buffer has room for the 10
    // digits of the largest 32-bit number at the widths SequenceNameDigits gives.
    snprintf(number, sizeof number, "%0*u", digits, k);
    return prefix + "-" + number + extension;
}

bool IsSequenceFileName(const std::string &name, const std::string &prefix) {
    const std::string start = prefix + "-";
    if (name.compare(0, start.size(), start) != 0) return false;
    std::string rest = name.substr(start.size());
    // A temporary name: FILE.partNNN.
    const size_t part = rest.rfind(".part");
    // Only a tail of pure digits is dropped: "000.png.part12" becomes "000.png", but
    // "000.png.part" stays as it is and fails the extension test.
    if (part != std::string::npos && AllDigits(rest.substr(part + 5))) rest.erase(part);
    const size_t dot = rest.find('.');
    // The first dot is used so that a double extension stays whole: "0042.ome.tif" splits into
    // "0042" and ".ome.tif". The digit test also keeps other prefixes apart: with prefix "frame",
    // frame-a-000.png leaves "a-000" and is refused.
    if (dot == std::string::npos || dot < 3 || !AllDigits(rest.substr(0, dot))) return false;
    const std::string extension = rest.substr(dot);
    for (const char *known : kSequenceExtensions) {
        if (extension == known) return true;
    }
    return false;
}

bool IsLeftoverOf(const std::string &name, const std::string &file) {
    // The size test comes first: it demands at least one digit after ".part" and keeps the later
    // positions inside the name.
    return name.size() > file.size() + 5 && name.compare(0, file.size(), file) == 0 &&
           name.compare(file.size(), 5, ".part") == 0 && AllDigits(name.substr(file.size() + 5));
}

namespace {

// The regular files in folder whose names pass the test, sorted.
template <typename Test>
std::vector<std::string> FilesNamed(const std::string &folder, const Test &test) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(PathOf(folder), error);
    if (error) return names;
    for (const fs::directory_entry &entry : it) {
        std::error_code kind;
        // Folders are passed over even when their names fit, so they never reach the list handed
        // on for removal.
        if (!entry.is_regular_file(kind)) continue;
        const std::string name = PathText(entry.path().filename());
        if (test(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<std::string> EarlierSequenceFiles(const std::string &folder,
                                              const std::string &prefix) {
    return FilesNamed(folder,
                      [&](const std::string &name) { return IsSequenceFileName(name, prefix); });
}

std::vector<std::string> LeftoversOf(const std::string &folder, const std::string &file) {
    return FilesNamed(folder, [&](const std::string &name) { return IsLeftoverOf(name, file); });
}

bool RemoveSequenceFiles(const std::string &folder, const std::vector<std::string> &names,
                         std::string *error) {
    for (const std::string &name : names) {
        std::error_code removed;
        // A file that is already gone sets no error and counts as removed. A real failure ends the
        // loop, and the files removed before it stay removed.
        fs::remove(PathOf(folder) / PathOf(name), removed);
        if (removed) {
            *error = "cannot remove " + PathText(PathOf(folder) / PathOf(name)) +
                     " of the earlier run: " + removed.message();
            return false;
        }
    }
    return true;
}

}  // namespace acqhost
