// Where a command writes, checked before it captures anything: the
// folder there (or made), taking new files, and no folder in the way of a
// file; each refusal names the user's path and the system's reason.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace acqhost {

// Whether a file can be written at path: its folder exists and takes new
// files (a temporary is made there and removed), and path is no folder.
// False with the sentence.
bool CheckOutputFile(const std::string &path, std::string *error);

// A command's output folder: made with its missing parents by Prepare and,
// unless Keep() was said, removed again when this goes, as far as it is
// still empty (a run that wrote nothing leaves no folder behind).
class OutputFolder {
  public:
    OutputFolder() = default;
    OutputFolder(const OutputFolder &) = delete;
    OutputFolder &operator=(const OutputFolder &) = delete;
    ~OutputFolder();

    // Makes the folder where missing and checks that it takes new files
    // (probe: the name of a temporary made there and removed). False with
    // the sentence.
    bool Prepare(const std::string &folder, const std::string &probe, std::string *error);
    void Keep() { made_.clear(); }

  private:
    std::vector<std::filesystem::path> made_;  // the folders made, outermost first
};

}  // namespace acqhost
