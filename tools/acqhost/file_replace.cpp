/// \file
/// \brief Temporary names, whole-file writes and the rename that replaces a
/// file in one step.

#include "tools/acqhost/file_replace.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace acqhost {

// Replaces a file by writing a sibling and renaming it over the target, so a failed write leaves
// the old file as it was. The process id in the name keeps two running processes apart, but two
// writes to the same path within one process share a name. The sibling stays in the same
// directory, which lets the rename avoid a copy across volumes.
std::string TemporaryPath(const std::string &path) {
#if defined(_WIN32)
    return path + ".part" + std::to_string(_getpid());
#else
    return path + ".part" + std::to_string(getpid());
#endif
}

bool CommitTemporary(const std::string &temporary, const std::string &path, std::string *error) {
#if defined(_WIN32)
    const bool renamed =
        MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!renamed) {
        *error = "cannot rename " + temporary + " to " + path + " (Windows error " +
                 std::to_string(GetLastError()) + ")";
    }
#else
    const bool renamed = rename(temporary.c_str(), path.c_str()) == 0;
    if (!renamed) *error = "cannot rename " + temporary + " to " + path + ": " + strerror(errno);
#endif
    // Comes after the error text is built, because remove can change errno.
    if (!renamed) remove(temporary.c_str());
    return renamed;
}

bool WriteFileThrough(const std::string &path, const FileWriter &write, std::string *error) {
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot create " + path + ": " + strerror(errno);
        return false;
    }
    std::string cause;
    errno = 0;
    const bool written = write(file, &cause) && ferror(file) == 0;
    if (!written && cause.empty()) cause = strerror(errno);
    const bool closed = fclose(file) == 0;
    if (written && !closed) cause = strerror(errno);
    if (!written || !closed) {
        *error = "cannot write " + path + ": " + cause;
        remove(path.c_str());
        return false;
    }
    return true;
}

bool WriteFileAtomicallyThrough(const std::string &path, const FileWriter &write,
                                std::string *error) {
    const std::string temporary = TemporaryPath(path);
    if (!WriteFileThrough(temporary, write, error)) return false;
    return CommitTemporary(temporary, path, error);
}

bool WriteWholeFile(const std::string &path, const std::vector<uint8_t> &bytes,
                    std::string *error) {
    return WriteFileThrough(
        path,
        [&](FILE *file, std::string *) {
            return fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        },
        error);
}

bool WriteFileAtomically(const std::string &path, const std::vector<uint8_t> &bytes,
                         std::string *error) {
    const std::string temporary = TemporaryPath(path);
    if (!WriteWholeFile(temporary, bytes, error)) return false;
    return CommitTemporary(temporary, path, error);
}

}  // namespace acqhost
