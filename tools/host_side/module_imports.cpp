// One walk over a module's imports: the PE import directory on
// Windows, the GOT relocations of an ELF module elsewhere (the plug-in
// binds every import at load, so its GOT lies in RELRO and is opened with
// mprotect for a write).

#include "tools/host_side/module_imports.h"

#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace host_side {
namespace {

#if defined(_WIN32)

// Import slots can lie in a read-only page, so the page is made writable first; when that fails,
// the slot is left untouched and the answer is false.
bool WriteSlot(void **slot, void *value) {
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof(void *), PAGE_READWRITE, &protection)) return false;
    *slot = value;
    // Puts back the protection the first call saved. VirtualProtect fails without somewhere to
    // store the previous protection, so the same variable serves both ways.
    VirtualProtect(slot, sizeof(void *), protection, &protection);
    return true;
}

#else

using Rela = ElfW(Rela);
using Sym = ElfW(Sym);

#if defined(__x86_64__)
// Calls made through the PLT use JUMP_SLOT entries; a function whose address is loaded straight
// from the GOT has a GLOB_DAT entry. A module may use either, so both count as imports.
constexpr uint32_t kJumpSlot = R_X86_64_JUMP_SLOT;
constexpr uint32_t kGlobDat = R_X86_64_GLOB_DAT;
#define CAPTFG_RELA_TYPE ELF64_R_TYPE
#define CAPTFG_RELA_SYM ELF64_R_SYM
#elif defined(__aarch64__)
constexpr uint32_t kJumpSlot = R_AARCH64_JUMP_SLOT;
constexpr uint32_t kGlobDat = R_AARCH64_GLOB_DAT;
#define CAPTFG_RELA_TYPE ELF64_R_TYPE
#define CAPTFG_RELA_SYM ELF64_R_SYM
#else
#error "the import walk knows the GOT relocations of x86-64 and AArch64 only"
#endif

// A dynamic-section address: the loader has relocated most of them in
// place, but not on every architecture.
uintptr_t Address(uintptr_t base, uintptr_t value) { return value < base ? value + base : value; }

// Passed through dl_iterate_phdr's untyped pointer: the address goes in, the answer comes out.
struct RelroSearch {
    uintptr_t address;
    bool inside;
};

// Whether the address lies in the RELRO segment of its module.
int InRelro(struct dl_phdr_info *info, size_t, void *data) {
    auto *search = static_cast<RelroSearch *>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_GNU_RELRO) continue;
        // p_vaddr is relative to the module's load address. Loaded at 0x10000, a segment at 0x3000
        // of 0x1000 bytes covers 0x13000 up to, but not including, 0x14000.
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (search->address >= start && search->address < start + ph.p_memsz) {
            search->inside = true;
            // Nonzero ends dl_iterate_phdr's walk; 0 moves it on to the next loaded module.
            return 1;
        }
    }
    return 0;
}

bool WriteSlot(void **slot, void *value) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // mprotect takes only page-aligned addresses. With 4096-byte pages, a slot at 0x13fd8 gives
    // 0x13000. An aligned slot never straddles two pages, so one page is enough.
    auto *start = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(slot) & ~(page - 1));
    RelroSearch search{reinterpret_cast<uintptr_t>(slot), false};
    dl_iterate_phdr(&InRelro, &search);
    // A GOT bound at load lies in RELRO, read-only: opened for the write and
    // closed again. Anywhere else it was writable all along.
    if (search.inside && mprotect(start, page, PROT_READ | PROT_WRITE) != 0) return false;
    *slot = value;
    // Only a page opened above is closed. Making any other page read-only would crash the next
    // ordinary write to it, such as the loader binding a function lazily.
    if (search.inside) mprotect(start, page, PROT_READ);
    return true;
}

#endif

struct SlotSearch {
    const char *function;
    void **slot;
};

// True keeps ForEachImport walking and false stops it, so the first match wins. Imports by ordinal
// have no name and must be passed over before SameFunction reads it.
bool MatchSlot(const ModuleImport &import, void *context) {
    auto *search = static_cast<SlotSearch *>(context);
    if (import.function == nullptr || !SameFunction(import.function, search->function)) return true;
    search->slot = import.slot;
    return false;
}

}  // namespace

void ForEachImport(void *module, bool (*visit)(const ModuleImport &, void *), void *context) {
    if (module == nullptr) return;
#if defined(_WIN32)
    // A Windows module handle is the address its image is mapped at, and the offsets in its
    // headers count from there.
    auto *base = static_cast<uint8_t *>(module);
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // Offset 0 means there is no import directory; going on would read the image's own header as
    // import descriptors.
    if (dir.VirtualAddress == 0) return;
    for (auto *imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress);
         imp->Name != 0; ++imp) {
        ModuleImport import;
        import.library = reinterpret_cast<const char *>(base + imp->Name);
        // Without the names table (a bound-only import) the slots hold
        // addresses, not names: nothing to tell them by.
        if (imp->OriginalFirstThunk == 0) continue;
        // Two parallel tables: the loader overwrites the slots with addresses while the names
        // stay, so entry i of one describes entry i of the other. They must advance together.
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            import.slot = reinterpret_cast<void **>(&slots->u1.Function);
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                import.function = nullptr;
                import.ordinal = static_cast<uint32_t>(IMAGE_ORDINAL(names->u1.Ordinal));
            } else {
                auto *byName =
                    reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
                import.function = reinterpret_cast<const char *>(byName->Name);
                import.ordinal = 0;
            }
            // Ends the whole walk, not just this library's part of it.
            if (!visit(import, context)) return;
        }
    }
#else
    // Off Windows the handle comes from dlopen and is not an address; the link map gives the load
    // address and the dynamic section.
    struct link_map *map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return;
    const uintptr_t base = map->l_addr;
    const Sym *symbols = nullptr;
    const char *strings = nullptr;
    // Index 0 is the PLT's relocation table, index 1 the general one, with their sizes in bytes.
    // Dynamic entries come in no fixed order, so everything is gathered before any table is read.
    const Rela *tables[2] = {nullptr, nullptr};
    size_t sizes[2] = {0, 0};
    for (const ElfW(Dyn) *d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
            case DT_SYMTAB:
                symbols = reinterpret_cast<const Sym *>(Address(base, d->d_un.d_ptr));
                break;
            case DT_STRTAB:
                strings = reinterpret_cast<const char *>(Address(base, d->d_un.d_ptr));
                break;
            case DT_JMPREL:
                tables[0] = reinterpret_cast<const Rela *>(Address(base, d->d_un.d_ptr));
                break;
            case DT_PLTRELSZ: sizes[0] = d->d_un.d_val; break;
            case DT_RELA:
                tables[1] = reinterpret_cast<const Rela *>(Address(base, d->d_un.d_ptr));
                break;
            case DT_RELASZ: sizes[1] = d->d_un.d_val; break;
            default: break;
        }
    }
    if (symbols == nullptr || strings == nullptr) return;
    for (int t = 0; t < 2; ++t) {
        if (tables[t] == nullptr) continue;
        // Bytes to entries: a table of 240 bytes with 24-byte entries holds 10.
        for (size_t i = 0; i < sizes[t] / sizeof(Rela); ++i) {
            const Rela &r = tables[t][i];
            const uint32_t type = static_cast<uint32_t>(CAPTFG_RELA_TYPE(r.r_info));
            // Other kinds, such as relative relocations, bind no symbol to a slot. GLOB_DAT can
            // also name a variable, so a visitor may be given imports that are not functions.
            if (type != kJumpSlot && type != kGlobDat) continue;
            const Sym &s = symbols[CAPTFG_RELA_SYM(r.r_info)];
            ModuleImport import;
            import.function = strings + s.st_name;
            import.slot = reinterpret_cast<void **>(base + r.r_offset);
            if (!visit(import, context)) return;
        }
    }
#endif
}

// Once the first n characters match, imported[n] is at worst the terminator, so reading it is in
// bounds. For "FgOpenBoard" n is 11: "FgOpenBoard@4" has '@' there and matches, "FgOpenBoardEx"
// has 'E' and does not.
bool SameFunction(const char *imported, const char *function) {
    const size_t n = strlen(function);
    return strncmp(imported, function, n) == 0 && (imported[n] == 0 || imported[n] == '@');
}

void **ImportSlot(void *module, const char *function) {
    SlotSearch search{function, nullptr};
    ForEachImport(module, &MatchSlot, &search);
    return search.slot;
}

void *ImportedFunction(void *module, const char *function) {
    // Reads the slot as it stands, so after RerouteImport this answers the replacement. A host
    // that wants to forward to the original must ask before rerouting.
    void **slot = ImportSlot(module, function);
    return slot != nullptr ? *slot : nullptr;
}

bool RerouteImport(void *module, const char *function, void *replacement) {
    // Changes this module's slot only; other modules keep their own binding. Also false when the
    // page could not be made writable.
    void **slot = ImportSlot(module, function);
    return slot != nullptr && WriteSlot(slot, replacement);
}

std::string ModulePathOf(const void *address) {
#if defined(_WIN32)
    HMODULE module = nullptr;
    // The flags make the call take an address instead of a name and leave the module's reference
    // count alone, so there is no handle to release.
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(address), &module)) {
        return std::string();
    }
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    // A path too long for the buffer is cut and reported as MAX_PATH characters, so that length
    // counts as unknown.
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
#else
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return std::string();
    return info.dli_fname;
#endif
}

}  // namespace host_side
