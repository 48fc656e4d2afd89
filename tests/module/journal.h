// Journal fragments of the default board (640 x 480, 8 bits, family 16,
// handle 256) that the module tests put together into whole call sequences.
#pragma once

#include <string>
#include <vector>

namespace journal {

using Lines = std::vector<std::string>;

inline Lines operator+(Lines head, const Lines &tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Board status of a handle that names no open board, and of a board that is
// not there, as the journal prints them.
inline const char *const kInvalidHandle = "268435457";  // 0x10000001
inline const char *const kNoBoard = "268435459";        // 0x10000003
// The status every injected fault in these tests fails with.
constexpr unsigned kFault = 99;

// From the open call to the set-up, after the board was found.
inline Lines OpenFoundBoard() {
    return {"FgOpenBoard(*,*,1)=0",
            "FgRequestTableMode(256,1,*)=0",
            "FgInquire(256,65540,*)=0",
            "FgInquire(256,65543,*)=0",
            "FgInquire(256,65537,*)=0",
            "FgInquire(256,65538,*)=0",
            "_aligned_malloc(307200,1024)=*",
            "FgSetLutMask(256,8,*)=0",
            "FgSetupAcquisition(256,*,307200,0,3,4,255,0,1,1,0)=0"};
}

inline Lines OpenDefaultBoard() { return Lines{"FgFindBoard(16,0,*)=0"} + OpenFoundBoard(); }

inline Lines CloseBoard(const char *handle = "256", bool releasesBuffer = true) {
    Lines lines{std::string("FgCleanUpAcquisition(") + handle + ",0)=0",
                std::string("FgCloseBoard(") + handle + ")=0"};
    if (releasesBuffer) lines.push_back("_aligned_free(*)");
    return lines;
}

// Joins lines for a failure message.
inline std::string Text(const Lines &lines) {
    std::string text;
    for (const std::string &line : lines) text += "  " + line + "\n";
    return text;
}

}  // namespace journal
