// The Windows module as the loader sees it: its own export directory (name,
// ordinal base, the 26 names at their ordinals), its import directory (what
// it needs, the host image library by ordinal only), and the test doubles in
// its import address table, so that no real message box comes up.

#if defined(_WIN32)

#include <windows.h>

#include <string.h>

#include <map>
#include <set>
#include <string>

#include "tests/support/fixtures.h"

namespace {

using ModuleImageTest = PluginTest;

// The handle is used as the address the image is mapped at, which is what an HMODULE is, so an
// offset from the image's headers (an RVA) added to it gives an address inside the loaded module.
const uint8_t *Base(const PluginModule &plugin) {
    return static_cast<const uint8_t *>(plugin.handle);
}

// base must be the start of a mapped image and which one of the IMAGE_DIRECTORY_ENTRY_ indexes.
// The reference points into the image itself, so it holds only while the module stays loaded.
const IMAGE_DATA_DIRECTORY &Directory(const uint8_t *base, int which) {
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    return nt->OptionalHeader.DataDirectory[which];
}

// Import tables may spell a module KERNEL32.dll or kernel32.dll, and the tests look it up in one
// form. tolower takes only unsigned char values and EOF, hence the inner cast.
std::string Lower(std::string text) {
    for (char &c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// One import: ordinal is filled only when byOrdinal is set and name only when it is not; the other
// keeps its zero or empty value.
struct Import {
    bool byOrdinal;
    uint32_t ordinal;
    std::string name;
    const void *const *slot;  // the import address table entry
};

// Every import of the module, by the lower-case name of the module it comes from.
std::map<std::string, std::vector<Import>> Imports(const uint8_t *base) {
    std::map<std::string, std::vector<Import>> imports;
    const IMAGE_DATA_DIRECTORY &dir = Directory(base, IMAGE_DIRECTORY_ENTRY_IMPORT);
    // A zero address means no import directory; without this return the loop would read the
    // image's own DOS header as descriptors.
    if (dir.VirtualAddress == 0) return imports;
    for (auto *desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress);
         desc->Name != 0; ++desc) {
        const std::string module = Lower(reinterpret_cast<const char *>(base + desc->Name));
        std::vector<Import> &list = imports[module];
        // The two arrays run in step. The loader leaves the lookup table (OriginalFirstThunk)
        // alone and overwrites the address table (FirstThunk) with function addresses, so in a
        // loaded module names and ordinals are read from the first and live addresses from the
        // second.
        auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + desc->OriginalFirstThunk);
        auto *slots = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + desc->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            Import import{};
            import.slot = reinterpret_cast<const void *const *>(&slots->u1.Function);
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                import.byOrdinal = true;
                import.ordinal = static_cast<uint32_t>(IMAGE_ORDINAL(names->u1.Ordinal));
            } else {
                auto *byName =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
                import.name = reinterpret_cast<const char *>(byName->Name);
            }
            list.push_back(import);
        }
    }
    return imports;
}

TEST_F(ModuleImageTest, ExportDirectoryNamesTheModuleAndEveryEntryPointAtItsOrdinal) {
    const uint8_t *base = Base(plugin);
    const IMAGE_DATA_DIRECTORY &dir = Directory(base, IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE(0u, dir.VirtualAddress);
    const auto *exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    EXPECT_STREQ("CAPTFGNT.dll", reinterpret_cast<const char *>(base + exports->Name));
    EXPECT_EQ(1u, exports->Base);
    EXPECT_EQ(26u, exports->NumberOfFunctions);
    // Equal counts of functions and names mean that no entry point is exported by ordinal alone.
    // The loop below reads as many names as this, so a wrong count ends the test.
    ASSERT_EQ(26u, exports->NumberOfNames);

    std::map<std::string, uint32_t> expected;
#define CAPTFG_EXPECTED_ORDINAL(name, ordinal) expected[#name] = ordinal;
    CAPTFG_ENTRY_POINTS(CAPTFG_EXPECTED_ORDINAL)
#undef CAPTFG_EXPECTED_ORDINAL

    const auto *names = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
    const auto *ordinals = reinterpret_cast<const WORD *>(base + exports->AddressOfNameOrdinals);
    const auto *functions = reinterpret_cast<const DWORD *>(base + exports->AddressOfFunctions);
    std::map<std::string, uint32_t> found;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        const std::string name = reinterpret_cast<const char *>(base + names[i]);
        // The table holds indexes into the function table, not ordinals: with a base of 1, index 0
        // is ordinal 1.
        found[name] = ordinals[i] + exports->Base;
        const DWORD rva = functions[ordinals[i]];
        EXPECT_NE(0u, rva) << name;
        // An address that falls inside the export directory is, by the PE format, the text of a
        // forwarder and not code.
        EXPECT_FALSE(rva >= dir.VirtualAddress && rva < dir.VirtualAddress + dir.Size)
            << name << " is forwarded";
        EXPECT_EQ(base + rva, plugin.ByName(name.c_str())) << name;
    }
    EXPECT_EQ(expected, found);
}

TEST_F(ModuleImageTest, ImportsNothingButWindowsAndTheTwoLibraries) {
    const auto imports = Imports(Base(plugin));
    const std::set<std::string> allowed = {"kernel32.dll", "user32.dll", "msvcrt.dll",
                                           "simboard.dll", "simhost.dll"};
    for (const auto &[module, list] : imports) {
        EXPECT_EQ(1u, allowed.count(module)) << "imports " << module;
    }
    ASSERT_EQ(1u, imports.count("simboard.dll"));
    for (const Import &import : imports.at("simboard.dll")) {
        EXPECT_FALSE(import.byOrdinal) << "the board library is imported by name";
        EXPECT_EQ(0, import.name.compare(0, 2, "Fg")) << import.name;
    }
}

TEST_F(ModuleImageTest, HostImageLibraryIsImportedByOrdinalOnly) {
    const auto imports = Imports(Base(plugin));
    ASSERT_EQ(1u, imports.count("simhost.dll")) << "the host image library is not imported";
    const std::set<uint32_t> ordinals = {50, 51, 52, 53, 55, 57, 67};
    std::set<uint32_t> imported;
    for (const Import &import : imports.at("simhost.dll")) {
        EXPECT_TRUE(import.byOrdinal) << "imported by name: " << import.name;
        EXPECT_EQ(1u, ordinals.count(import.ordinal)) << "ordinal " << import.ordinal;
        imported.insert(import.ordinal);
    }
    // The loop checks that each import is on the list; this checks the reverse too, that nothing
    // on the list is missing.
    EXPECT_EQ(ordinals, imported) << "every host image function is imported";
}

// The recording doubles replace the real services in the plug-in's import
// address table, so a message box never comes up during the tests.
TEST_F(ModuleImageTest, WindowsServicesGoThroughTheDoubles) {
    const auto imports = Imports(Base(plugin));
    const struct {
        const char *module;
        const char *function;
    } patched[] = {{"user32.dll", "MessageBoxA"},
                   {"user32.dll", "GetFocus"},
                   {"kernel32.dll", "SetThreadPriority"}};
    for (const auto &service : patched) {
        // Taken from the system module's export table, which a change to the plug-in's import
        // table does not touch, so it is the real function to compare with.
        const void *real = reinterpret_cast<const void *>(
            GetProcAddress(GetModuleHandleA(service.module), service.function));
        ASSERT_NE(nullptr, real) << service.function;
        bool seen = false;
        // A module that is not imported gives an empty list, so the test fails on seen below
        // instead of at() throwing.
        for (const Import &import : imports.count(service.module) != 0 ? imports.at(service.module)
                                                                       : std::vector<Import>{}) {
            if (import.name != service.function) continue;
            seen = true;
            EXPECT_NE(real, *import.slot) << service.function << " is not replaced";
        }
        EXPECT_TRUE(seen) << service.function << " is not imported";
    }
}

TEST_F(ModuleImageTest, ThreadPriorityReadsBackTheRealPriority) {
    const int before = GetThreadPriority(GetCurrentThread());
    // A start other than normal shows below that the capture itself set the priority it leaves
    // behind.
    windows_double::SetCurrentThreadPriority(THREAD_PRIORITY_HIGHEST);
    EXPECT_EQ(THREAD_PRIORITY_HIGHEST, GetThreadPriority(GetCurrentThread()));
    EXPECT_EQ(THREAD_PRIORITY_HIGHEST, windows_double::CurrentThreadPriority());

    // A capture's priority changes reach the real thread.
    stand_ins::Install(stand_ins::DefaultBoard());
    ASSERT_EQ(0, plugin.AcqOpen());
    // With no frames asked for, a null buffer array is accepted, and the capture still raises and
    // lowers the priority.
    EXPECT_EQ(0, plugin.AcqGetSequence(nullptr, 0, 0, 0, 0));
    EXPECT_EQ(THREAD_PRIORITY_NORMAL, GetThreadPriority(GetCurrentThread()));
    windows_double::SetCurrentThreadPriority(before);
}

}  // namespace

#endif
