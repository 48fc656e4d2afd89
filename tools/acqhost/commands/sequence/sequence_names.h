// The names of a sequence's files (every format), and the files an earlier run left
// in the target folder.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace acqhost {

// Digits of the frame numbers in the names: as many as the frame count has,
// and at least 3 (so 8 frames are PREFIX-000 to -007, 1000 frames -0000 to
// -0999, 12345 frames -00000 to -12344).
int SequenceNameDigits(uint32_t frames);
// "frame-0042.png": the k-th kept frame (from 0).
std::string SequenceFileName(const std::string &prefix, uint32_t k, int digits,
                             const std::string &extension);

// Whether name is one acqhost gives the files of a sequence with this
// prefix: PREFIX-, at least 3 digits, and one of the extensions acqhost
// writes (or such a name with the ".partNNN" of a file being written when a
// run was killed).
bool IsSequenceFileName(const std::string &name, const std::string &prefix);

// Whether name is file's temporary as a killed run left it: FILE.partNNN.
bool IsLeftoverOf(const std::string &name, const std::string &file);

// The files of that kind in folder (names only, sorted); empty when the
// folder does not exist.
std::vector<std::string> EarlierSequenceFiles(const std::string &folder, const std::string &prefix);
// The leftover temporaries of file in folder (names only, sorted).
std::vector<std::string> LeftoversOf(const std::string &folder, const std::string &file);
// Removes them; false with a sentence.
bool RemoveSequenceFiles(const std::string &folder, const std::vector<std::string> &names,
                         std::string *error);

}  // namespace acqhost
