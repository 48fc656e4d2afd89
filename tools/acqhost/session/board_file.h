// The board-description file: one board as a JSON object of fields, or
// several as {"boards": [...]}; every field left out keeps the default
// simulated board's value.
#pragma once

#include <string>
#include <vector>

#include "simulator/board/simboard_control.h"

namespace acqhost {

// Parses the text of a board file (name is for messages); false with a
// sentence that names the field and its line.
bool ParseBoardFile(const std::string &name, const std::string &text,
                    std::vector<SimBoardDescription> *boards, std::string *error);
// Reads and parses the file at path; false with a sentence when it cannot
// be read or parsed.
bool LoadBoardFile(const std::string &path, std::vector<SimBoardDescription> *boards,
                   std::string *error);

}  // namespace acqhost
