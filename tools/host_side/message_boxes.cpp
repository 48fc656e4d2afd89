// The one message-box recorder on Windows, patched into the module's
// import table; elsewhere a view of the Windows services stand-in.

#include "tools/host_side/message_boxes.h"

#include <stdio.h>

#if defined(_WIN32)

#include <windows.h>

#include "simulator/trace/simtrace.h"
#include "tools/host_side/module_imports.h"

namespace host_side {
namespace {

std::vector<ShownMessageBox> boxes;
bool echoBoxes = false;

int WINAPI RecordMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    simtrace::Call call("MessageBoxA");
    call.Ptr(owner).Text(text).Text(caption).Arg(style);
    // Null text or caption becomes an empty string, since a std::string cannot be built from null.
    boxes.push_back(ShownMessageBox{owner, text ? text : "", caption ? caption : "", style});
    if (echoBoxes) {
        fprintf(stderr, "[%s] %s\n", caption == nullptr ? "" : caption,
                text == nullptr ? "" : text);
    }
    call.Result("windows", IDOK);
    // Answering as if OK was pressed keeps the run from waiting for a user.
    return IDOK;
}

}  // namespace

// Catches only calls made through this module's own import table, and only from now on.
void RecordMessageBoxes(void *module) {
    RerouteImport(module, "MessageBoxA", reinterpret_cast<void *>(&RecordMessageBox));
}
std::vector<ShownMessageBox> MessageBoxes() { return boxes; }
size_t MessageBoxCount() { return boxes.size(); }
void ForgetMessageBoxes() { boxes.clear(); }
void EchoMessageBoxes(bool echo) { echoBoxes = echo; }

}  // namespace host_side

#else

#include "simulator/windows/simwin_control.h"

namespace host_side {

void RecordMessageBoxes(void *) {}
std::vector<ShownMessageBox> MessageBoxes() {
    std::vector<ShownMessageBox> boxes;
    for (size_t i = 0; i < simwin_message_box_count(); ++i) {
        ShownMessageBox box{};
        const char *text = nullptr;
        const char *caption = nullptr;
        simwin_message_box(i, &box.owner, &text, &caption, &box.style);
        box.text = text;
        box.caption = caption;
        boxes.push_back(box);
    }
    return boxes;
}
size_t MessageBoxCount() { return simwin_message_box_count(); }
// Nothing is cleared here, so counts are best compared with one taken earlier.
void ForgetMessageBoxes() {}
void EchoMessageBoxes(bool echo) { simwin_set_message_box_echo(echo ? 1 : 0); }

}  // namespace host_side

#endif
