// A host that opens the board through the module named on its command line
// (argument 1) and returns from main with the board still open: the
// module's own unload closes it, as the process ends. Prints AcqOpen's
// answer. Exits 2 when the module or its AcqOpen cannot be had.

#include <stdio.h>

#include <string>

#include "plugin/entry_points.h"
#include "tools/host_side/message_boxes.h"
#include "tools/host_side/module_loading.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s MODULE\n", argv[0]);
        return 2;
    }
    std::string error;
    void *module = host_side::LoadModule(argv[1], &error);
    if (module == nullptr) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], error.c_str());
        return 2;
    }
    host_side::RecordMessageBoxes(module);
    auto open = reinterpret_cast<decltype(&AcqOpen)>(host_side::ModuleExport(module, "AcqOpen"));
    if (open == nullptr) {
        fprintf(stderr, "%s has no AcqOpen\n", argv[1]);
        return 2;
    }
    printf("AcqOpen %d\n", static_cast<int>(open()));
    fflush(stdout);
    return 0;
}
