// Replacing a file whole: written under a temporary name beside it,
// then renamed over it, the temporary removed on failure. File names are
// UTF-8 throughout acqhost; on Windows they reach the system as UTF-16.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace acqhost {

// A UTF-8 file name as std::filesystem takes it, and back (on Windows the
// narrow forms of std::filesystem are not UTF-8).
std::filesystem::path PathOf(const std::string &utf8);
std::string PathText(const std::filesystem::path &path);

#if defined(_WIN32)
// A UTF-8 name as the wide calls of Windows take it (a name that is no
// UTF-8 is read in the ANSI code page).
std::wstring WideName(const std::string &utf8);
// The process's arguments as Windows holds them (UTF-16), in UTF-8: what
// main's narrow argv cannot hold outside the ANSI code page.
std::vector<std::string> Utf8Arguments();
#endif

// fopen of a UTF-8 name (the wide call on Windows); errno set on failure.
FILE *OpenFile(const std::string &path, const char *mode);
// remove() of a UTF-8 name.
bool RemoveFile(const std::string &path);

// The temporary name beside path that a file is written under before it
// replaces path (unique to this process).
std::string TemporaryPath(const std::string &path);

// Renames a finished temporary file over path; the temporary is removed
// when that fails, with a sentence in *error.
bool CommitTemporary(const std::string &temporary, const std::string &path, std::string *error);

// Writes a file's contents into the open file; false when it could not,
// with the cause in *cause (left empty: the system's errno says it).
using FileWriter = std::function<bool(FILE *file, std::string *cause)>;

// Creates path and has write fill it; false with a sentence in *error, and
// the partly written file removed.
bool WriteFileThrough(const std::string &path, const FileWriter &write, std::string *error);

// WriteFileThrough under a temporary name beside path, then renamed over
// path; false with a sentence in *error, and no file left behind.
bool WriteFileAtomicallyThrough(const std::string &path, const FileWriter &write,
                                std::string *error);

// Writes the bytes to path; false with a sentence in *error, and the
// partly written file removed.
bool WriteWholeFile(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error);

// Writes the bytes under a temporary name beside path, then renames it over
// path; false with a sentence in *error, and no file left behind.
bool WriteFileAtomically(const std::string &path, const std::vector<uint8_t> &bytes,
                         std::string *error);

// Files written under temporary names that become one result together:
// none replaces its path until every one is whole. What is neither
// committed nor kept is removed when the set goes.
class PendingFiles {
  public:
    PendingFiles() = default;
    PendingFiles(const PendingFiles &) = delete;
    PendingFiles &operator=(const PendingFiles &) = delete;
    ~PendingFiles() { Discard(); }

    // The temporary name to write path under, remembered.
    std::string Add(const std::string &path);
    // Forgets the files added since count() was first (their temporaries
    // removed): what a failed image left. In *error, when given, their
    // temporary names become the names the user knows.
    void DropFrom(size_t first, std::string *error = nullptr);
    size_t count() const { return paths_.size(); }
    const std::vector<std::string> &paths() const { return paths_; }

    // Renames every temporary over its path. When one fails the temporaries
    // left and the files renamed already are removed (false with the
    // sentence).
    bool Commit(std::string *error);
    // Removes every temporary not yet committed.
    void Discard();

  private:
    std::vector<std::string> paths_;
    std::vector<std::string> temporaries_;
};

}  // namespace acqhost
