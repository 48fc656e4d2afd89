/// \file
/// \brief Replacing a file whole: written under a temporary name beside it,
/// then renamed over it, the temporary removed on failure.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

namespace acqhost {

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

}  // namespace acqhost
