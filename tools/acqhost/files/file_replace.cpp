// Temporary names, whole-file writes and the rename that replaces a
// file in one step; UTF-8 names passed to Windows as UTF-16.

#include "tools/acqhost/files/file_replace.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
// After windows.h.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace acqhost {

#if defined(_WIN32)
// Writes files under a temporary name and renames them into place, so a reader of the final path
// does not see a half-written file. WriteFileThrough does the writing and cleans up after a
// failure; CommitTemporary does the rename, and the atomic writers chain the two. PendingFiles
// holds several such temporaries until all are whole, then commits them together or removes them.
// On Windows the names pass through WideName before they reach the system.
std::wstring WideName(const std::string &text) {
    for (const UINT page : {UINT{CP_UTF8}, UINT{CP_ACP}}) {
        // With this flag malformed UTF-8 makes the call fail instead of substituting characters,
        // and that failure is what sends the loop on to the ANSI code page.
        const DWORD flags = page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        const int size = MultiByteToWideChar(page, flags, text.data(),
                                             static_cast<int>(text.size()), nullptr, 0);
        // A size of 0 means failure only for text that has something in it; an empty name converts
        // to an empty wide string.
        if (size <= 0 && !text.empty()) continue;
        std::wstring wide(static_cast<size_t>(size), L'\0');
        MultiByteToWideChar(page, flags, text.data(), static_cast<int>(text.size()), &wide[0],
                            size);
        return wide;
    }
    return std::wstring();
}

std::vector<std::string> Utf8Arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return arguments;
    for (int i = 0; i < count; ++i) {
        // A length of -1 makes the size include the terminating null, which the resize below cuts
        // off again. A failed conversion starts with one character and so ends as an empty string,
        // which keeps the later arguments at their positions.
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(size > 0 ? static_cast<size_t>(size) : 1, '\0');
        if (size > 0)
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &text[0], size, nullptr, nullptr);
        text.resize(text.size() - 1);
        arguments.push_back(text);
    }
    LocalFree(wide);
    return arguments;
}
#endif

std::filesystem::path PathOf(const std::string &utf8) { return std::filesystem::u8path(utf8); }

// Relies on u8string returning std::string, as it does in C++17; from C++20 on it returns
// std::u8string.
std::string PathText(const std::filesystem::path &path) { return path.u8string(); }

FILE *OpenFile(const std::string &path, const char *mode) {
#if defined(_WIN32)
    return _wfopen(WideName(path).c_str(), WideName(mode).c_str());
#else
    return fopen(path.c_str(), mode);
#endif
}

bool RemoveFile(const std::string &path) {
#if defined(_WIN32)
    return _wremove(WideName(path).c_str()) == 0;
#else
    return remove(path.c_str()) == 0;
#endif
}

// In process 4242 "shot.png" gives "shot.png.part4242". Staying in the same directory keeps the
// rename within one file system. The same path gives the same name again within a process, so two
// writes of one path must not overlap.
std::string TemporaryPath(const std::string &path) {
#if defined(_WIN32)
    return path + ".part" + std::to_string(_getpid());
#else
    return path + ".part" + std::to_string(getpid());
#endif
}

bool CommitTemporary(const std::string &temporary, const std::string &path, std::string *error) {
#if defined(_WIN32)
    const bool renamed = MoveFileExW(WideName(temporary).c_str(), WideName(path).c_str(),
                                     MOVEFILE_REPLACE_EXISTING) != 0;
    if (!renamed) {
        *error = "cannot rename " + temporary + " to " + path + " (Windows error " +
                 std::to_string(GetLastError()) + ")";
    }
#else
    const bool renamed = rename(temporary.c_str(), path.c_str()) == 0;
    if (!renamed) *error = "cannot rename " + temporary + " to " + path + ": " + strerror(errno);
#endif
    // Removed only after the sentence is built, because the removal may overwrite the system's
    // error code.
    if (!renamed) RemoveFile(temporary);
    return renamed;
}

bool WriteFileThrough(const std::string &path, const FileWriter &write, std::string *error) {
    FILE *file = OpenFile(path, "wb");
    if (file == nullptr) {
        *error = "cannot create " + path + ": " + strerror(errno);
        return false;
    }
    std::string cause;
    // Cleared so that a failure without a cause of its own does not report an error left from an
    // earlier call.
    errno = 0;
    const bool written = write(file, &cause) && ferror(file) == 0;
    if (!written && cause.empty()) cause = strerror(errno);
    // Buffered bytes may reach the disk only here, so a full disk can first show in fclose. The
    // file is closed on every path, and before RemoveFile, since Windows does not normally delete
    // a file that is still open.
    const bool closed = fclose(file) == 0;
    if (written && !closed) cause = strerror(errno);
    if (!written || !closed) {
        *error = "cannot write " + path + ": " + cause;
        RemoveFile(path);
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
            // A short count fails without a cause, so WriteFileThrough takes the words from errno.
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

std::string PendingFiles::Add(const std::string &path) {
    // The two vectors run in parallel: index i is one file in both. The name is remembered before
    // the file exists, so cleanup also covers a file that was only partly created.
    paths_.push_back(path);
    temporaries_.push_back(TemporaryPath(path));
    return temporaries_.back();
}

void PendingFiles::DropFrom(size_t first, std::string *error) {
    for (size_t i = first; i < temporaries_.size(); ++i) {
        RemoveFile(temporaries_[i]);
        // The path is itself the beginning of its temporary name, so the search moves on past each
        // inserted path and every occurrence in the message is replaced once.
        for (size_t at = 0;
             error != nullptr && (at = error->find(temporaries_[i], at)) != std::string::npos;
             at += paths_[i].size()) {
            error->replace(at, temporaries_[i].size(), paths_[i]);
        }
    }
    // Without this test a first beyond the end would make resize add empty entries.
    if (first < paths_.size()) {
        paths_.resize(first);
        temporaries_.resize(first);
    }
}

bool PendingFiles::Commit(std::string *error) {
    size_t committed = 0;
    bool ok = true;
    while (ok && committed < paths_.size()) {
        ok = CommitTemporary(temporaries_[committed], paths_[committed], error);
        if (ok) committed += 1;
    }
    if (!ok) {
        // What was renamed already goes too: the files are one result.
        for (size_t i = 0; i < committed; ++i) RemoveFile(paths_[i]);
        // Starts one past the failed file, whose temporary CommitTemporary has removed already. If
        // the second of three fails, committed is 1: path 0 and temporary 2 are removed here.
        for (size_t i = committed + 1; i < temporaries_.size(); ++i) RemoveFile(temporaries_[i]);
    }
    // Emptied on success and failure alike, so the destructor's Discard finds nothing left to
    // remove.
    paths_.clear();
    temporaries_.clear();
    return ok;
}

void PendingFiles::Discard() { DropFrom(0); }

}  // namespace acqhost
