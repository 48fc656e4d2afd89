// Journal lines as the stand-ins print them, built from the protocol's named
// numbers, and the fragments of the default board (640 x 480, 8 bits, family
// 16, handle 256) that the module tests put together into whole call
// sequences; and the names of the module tests' table rows.
#pragma once

#include <ctype.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/frame_grabber_library.h"
#include "platform/host_image_library.h"
#include "simulator/board/simboard_control.h"
#include "tests/support/row_names.h"

namespace journal {

using Lines = std::vector<std::string>;

inline Lines operator+(Lines head, const Lines &tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// One argument or result as the journal prints it: a number (or a named
// code) in decimal, text as it is ("*" stands for any pointer).
template <typename T>
std::string Word(const T &value) {
    if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_arithmetic_v<T>) {
        return std::to_string(value);
    } else {
        return std::string(value);
    }
}

template <typename... Args>
std::string Arguments(const Args &...args) {
    std::string text;
    bool first = true;
    ((text += first ? "" : ",", text += Word(args), first = false), ...);
    (void)first;  // a call without arguments
    return text;
}

// A call as the journal prints it, before its result:
// Call("FgInquire", 256, kFgInquireWidth, "*").Ok() is "FgInquire(256,65537,*)=0".
class CallLine {
  public:
    explicit CallLine(std::string text) : text_(std::move(text)) {}
    // The call without its result, for matching a call whatever it answered.
    const std::string &Text() const { return text_; }
    // The call answering success.
    std::string Ok() const { return Returns(kFgStatusOk); }
    template <typename Result>
    std::string Returns(const Result &result) const {
        return text_ + "=" + Word(result);
    }

  private:
    std::string text_;
};

template <typename... Args>
CallLine Call(const char *function, const Args &...args) {
    return CallLine(std::string(function) + "(" + Arguments(args...) + ")");
}

// The start of a call's line up to these first arguments, for matching a
// call whatever its later arguments are: "FgAcquisitionCommand(256,3,".
template <typename... Args>
std::string CallStart(const char *function, const Args &...args) {
    return std::string(function) + "(" + Arguments(args...) + ",";
}

// Board status of a handle that names no open board, and of a board that is
// not there, as the journal prints them.
inline const std::string kInvalidHandle = Word(kSimStatusInvalidHandle);
inline const std::string kNoBoard = Word(kSimStatusNoBoard);
// The status every injected fault in these tests fails with: a value that
// means nothing to the plug-in, stated raw on purpose.
constexpr unsigned kFault = 99;

// From the open call to the set-up, after the board was found.
inline Lines OpenFoundBoard(const char *handle = "256") {
    return {Call("FgOpenBoard", "*", "*", kFgOpenMode).Ok(),
            Call("FgRequestTableMode", handle, kFgTableModeRequest, "*").Ok(),
            Call("FgInquire", handle, kFgInquirePixelDepth, "*").Ok(),
            Call("FgInquire", handle, kFgInquireFrameBytes, "*").Ok(),
            Call("FgInquire", handle, kFgInquireWidth, "*").Ok(),
            Call("FgInquire", handle, kFgInquireHeight, "*").Ok(),
            "_aligned_malloc(307200,1024)=*",
            Call("FgSetLutMask", handle, 8, "*").Ok(),
            Call("FgSetupAcquisition", handle, "*", 307200, 0, kFgSetupFormat, kFgAcquisitionMasked,
                 255, 0, kFgSetupBanks, kFgSetupLoop, 0)
                .Ok()};
}

inline Lines OpenDefaultBoard() {
    return Lines{Call("FgFindBoard", kFgFamily16, kFgSearchedBoardNumber, "*").Ok()} +
           OpenFoundBoard();
}

inline Lines CloseBoard(const char *handle = "256", bool releasesBuffer = true) {
    Lines lines{Call("FgCleanUpAcquisition", handle, 0).Ok(), Call("FgCloseBoard", handle).Ok()};
    if (releasesBuffer) lines.push_back("_aligned_free(*)");
    return lines;
}

// The host image library's calls as its stand-in journals them. A creation
// answers the new image's id, an opening the access; the others answer 0
// when carried out (see Done).
inline CallLine CreateImage(int32_t width, int32_t height, int32_t type) {
    return Call("HostCreateImage", width, height, type, 0);
}
inline CallLine OpenAccess(int32_t image) {
    return Call("HostOpenAccess", image, kHostAccessReadWrite, 0);
}
inline CallLine CloseAccess(HostAccess access) { return Call("HostCloseAccess", access); }
inline CallLine DeleteImage(int32_t image) { return Call("HostDeleteImage", image); }
inline CallLine BufferPointer(HostAccess access) { return Call("HostBufferPointer", access); }
inline CallLine LinePointer(HostAccess access, int32_t line) {
    return Call("HostLinePointer", access, line);
}
// The size an existing image is asked for, and the mark a copied image gets.
inline CallLine SizeQuery(int32_t image) {
    return Call("HostImageInfo", image, kHostAttributeSize, 0, 0, "*");
}
inline CallLine MarkAcquired(int32_t image) {
    return Call("HostImageInfo", image, kHostAttributeAcquired, kHostAcquiredValue, 0, 0);
}
// A host call that was carried out: the library answers 0, a value its
// header has no name for.
inline std::string Done(const CallLine &call) { return call.Returns(0); }
// The status a refused host or Windows call is injected with: none of its
// own, so the stand-in gives its plain failure (kHostNoImage,
// kHostAccessRefused, no memory).
constexpr uint32_t kPlainRefusal = 0;

// Joins lines for a failure message.
inline std::string Text(const Lines &lines) {
    std::string text;
    for (const std::string &line : lines) text += "  " + line + "\n";
    return text;
}

// The table-row names of the module tests' parameterised tests.
using row_names::NamedRow;
using row_names::RowName;

}  // namespace journal
