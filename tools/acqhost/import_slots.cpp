/// \file
/// \brief Finding and rewriting a module's import slots: the import address
/// table on Windows, the GOT entries of JUMP_SLOT and GLOB_DAT relocations
/// of an ELF module (the plug-in binds every import at load, so its GOT
/// lies in RELRO and is opened with mprotect for the write).

#include "tools/acqhost/import_slots.h"

#include <stdint.h>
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

#include "tools/host_side/module_loading.h"

namespace acqhost {
namespace {

#if defined(_WIN32)

// Finds the pointer through which one loaded module calls an imported function, and reads or
// replaces it. ImportedFunction and RerouteImport both start from FindSlot, which has one version
// for Windows and one for ELF; WriteSlot then lifts the page protection just for the store. Only
// the given module's calls change, since other modules have slots of their own. A caller that
// wants the original function must fetch it before rerouting, because afterwards the slot yields
// the replacement.
void **FindSlot(void *module, const char *function) {
    return host_side::ImportSlot(module, function);
}

bool WriteSlot(void **slot, void *value) {
    DWORD protection = 0;
    // The old protection is received here so that it can be put back after the store.
    if (!VirtualProtect(slot, sizeof(void *), PAGE_READWRITE, &protection)) return false;
    *slot = value;
    // VirtualProtect fails without a place for the old protection, so the variable serves again.
    // The store is already done, so the result does not matter.
    VirtualProtect(slot, sizeof(void *), protection, &protection);
    return true;
}

#else

using Rela = ElfW(Rela);
using Sym = ElfW(Sym);

#if defined(__x86_64__)
// JUMP_SLOT entries serve calls through the PLT, GLOB_DAT entries addresses loaded from the GOT;
// an import may use either.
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
#error "import rerouting knows the GOT relocations of x86-64 and AArch64 only"
#endif

// base is what the loader added to the module's link-time addresses; dynamic is an array ended by
// DT_NULL.
struct Module {
    uintptr_t base = 0;
    const ElfW(Dyn) *dynamic = nullptr;
};

bool ModuleOf(void *handle, Module *out) {
    struct link_map *map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return false;
    out->base = map->l_addr;
    out->dynamic = map->l_ld;
    return true;
}

// A dynamic-section address: the loader has relocated most of them in
// place, but not on every architecture.
uintptr_t Address(const Module &m, uintptr_t value) {
    // A value below the base cannot be an address inside the module, so it is still an offset.
    // With base 0x7f0000000000, 0x3d8 becomes 0x7f00000003d8, and that value passes unchanged.
    return value < m.base ? value + m.base : value;
}

void **FindSlot(void *handle, const char *function) {
    Module m;
    if (!ModuleOf(handle, &m)) return nullptr;
    const Sym *symbols = nullptr;
    const char *strings = nullptr;
    // Index 0 holds the PLT relocations and index 1 the others; sizes runs in parallel and counts
    // bytes.
    const Rela *tables[2] = {nullptr, nullptr};
    size_t sizes[2] = {0, 0};
    // The entries come in no fixed order, so everything is collected before any table is read.
    for (const ElfW(Dyn) *d = m.dynamic; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
            case DT_SYMTAB:
                symbols = reinterpret_cast<const Sym *>(Address(m, d->d_un.d_ptr));
                break;
            case DT_STRTAB:
                strings = reinterpret_cast<const char *>(Address(m, d->d_un.d_ptr));
                break;
            case DT_JMPREL:
                tables[0] = reinterpret_cast<const Rela *>(Address(m, d->d_un.d_ptr));
                break;
            case DT_PLTRELSZ: sizes[0] = d->d_un.d_val; break;
            case DT_RELA:
                tables[1] = reinterpret_cast<const Rela *>(Address(m, d->d_un.d_ptr));
                break;
            case DT_RELASZ: sizes[1] = d->d_un.d_val; break;
            default: break;
        }
    }
    if (symbols == nullptr || strings == nullptr) return nullptr;
    for (int t = 0; t < 2; ++t) {
        if (tables[t] == nullptr) continue;
        // Bytes to entries: 240 bytes are 10 relocations of 24 bytes each.
        for (size_t i = 0; i < sizes[t] / sizeof(Rela); ++i) {
            const Rela &r = tables[t][i];
            const uint32_t type = static_cast<uint32_t>(CAPTFG_RELA_TYPE(r.r_info));
            if (type != kJumpSlot && type != kGlobDat) continue;
            const Sym &s = symbols[CAPTFG_RELA_SYM(r.r_info)];
            // Compares the bare name, without a symbol version; the first match wins, PLT
            // relocations first.
            if (strcmp(strings + s.st_name, function) != 0) continue;
            return reinterpret_cast<void **>(m.base + r.r_offset);
        }
    }
    return nullptr;
}

// dl_iterate_phdr hands its callback a single pointer, so the question and the answer share this
// struct.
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
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (search->address >= start && search->address < start + ph.p_memsz) {
            search->inside = true;
            // A non-zero result ends the walk over the modules; the 0 below moves it on to the
            // next.
            return 1;
        }
    }
    return 0;
}

bool WriteSlot(void **slot, void *value) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // mprotect takes only page-aligned addresses: with 4096-byte pages, slot 0x5fd8 gives 0x5000.
    auto *start = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(slot) & ~(page - 1));
    RelroSearch search{reinterpret_cast<uintptr_t>(slot), false};
    dl_iterate_phdr(&InRelro, &search);
    // A GOT bound at load lies in RELRO, read-only: opened for the write and
    // closed again. Anywhere else it was writable all along.
    if (search.inside && mprotect(start, page, PROT_READ | PROT_WRITE) != 0) return false;
    *slot = value;
    if (search.inside) mprotect(start, page, PROT_READ);
    return true;
}

#endif

}  // namespace

// Reads the slot as it is now. With lazy binding it could still hold a resolver stub, hence the
// importance of a module bound at load.
void *ImportedFunction(void *module, const char *function) {
    void **slot = FindSlot(module, function);
    return slot != nullptr ? *slot : nullptr;
}

bool RerouteImport(void *module, const char *function, void *replacement) {
    void **slot = FindSlot(module, function);
    return slot != nullptr && WriteSlot(slot, replacement);
}

std::string ModulePathOf(void *address) {
#if defined(_WIN32)
    HMODULE module = nullptr;
    // The flags make the call take the pointer as an address within a module, not a name, and
    // leave the reference count alone, so no FreeLibrary is owed.
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(address), &module)) {
        return std::string();
    }
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut off; an empty string is returned rather than
    // part of a path.
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
#else
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return std::string();
    return info.dli_fname;
#endif
}

}  // namespace acqhost
