/*
 * Finds the plug-in's driverState record in the running process, so that tests can look at state
 * the module keeps to itself. The module's own file is read from disk, its symbol table is
 * searched for the record, and the address found there is moved to where the module is loaded.
 * Windows modules go through the COFF symbols, others through the ELF .symtab, so the module must
 * not be stripped. On failure the lookup returns null and puts the reason in the error text. The
 * result points into the module and is valid only while that stays loaded.
 */
#include "tests/module/loaded_driver_state.h"

#include <stdint.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#endif

namespace {

// A file that can't be opened gives an empty vector, which the callers then reject at their
// signature check.
std::vector<uint8_t> ReadFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>());
}

// A little-endian value at an offset of the file, or 0 past its end.
template <typename T>
T At(const std::vector<uint8_t> &file, uint64_t offset) {
    T value{};
    // The offset is checked first so that the subtraction can't wrap; adding the size to a huge
    // offset could. Four bytes at offset 98 of a 100-byte file give 0. memcpy is used because
    // offsets in the file needn't be aligned.
    if (offset <= file.size() && sizeof(T) <= file.size() - offset) {
        memcpy(&value, file.data() + offset, sizeof(T));
    }
    return value;
}

// The zero-terminated text at an offset of the file ("" past its end).
std::string TextAt(const std::vector<uint8_t> &file, uint64_t offset) {
    std::string text;
    for (; offset < file.size() && At<uint8_t>(file, offset) != 0; ++offset) {
        text += static_cast<char>(At<uint8_t>(file, offset));
    }
    return text;
}

#if defined(_WIN32)

// The record's address in the loaded DLL: its COFF symbol gives the section
// and the offset within it, the section its place in the image.
void *FindRecord(const PluginModule &plugin, std::string *error) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(plugin.handle), path, MAX_PATH);
    // A result of MAX_PATH means that the path was cut off, and it would name the wrong file.
    if (n == 0 || n >= MAX_PATH) {
        *error = "the module's file name is unknown";
        return nullptr;
    }
    const std::vector<uint8_t> file = ReadFile(std::string(path, n));
    const uint32_t pe = At<uint32_t>(file, 0x3C);  // e_lfanew
    if (At<uint32_t>(file, pe) != IMAGE_NT_SIGNATURE) {
        *error = std::string(path) + " is no PE file";
        return nullptr;
    }
    const uint64_t header = pe + 4;  // IMAGE_FILE_HEADER
    const uint16_t sections = At<uint16_t>(file, header + 2);
    const uint32_t symbolTable = At<uint32_t>(file, header + 8);
    const uint32_t symbols = At<uint32_t>(file, header + 12);
    // The section headers follow the optional header, whose size varies and is therefore read from
    // the file.
    const uint64_t firstSection = header + 20 + At<uint16_t>(file, header + 16);
    if (symbolTable == 0 || symbols == 0) {
        *error = std::string(path) + " carries no symbol table (stripped?)";
        return nullptr;
    }
    // The string table starts right behind the last symbol. The product is taken in 64 bits so
    // that a large count can't wrap.
    const uint64_t strings = symbolTable + uint64_t{symbols} * IMAGE_SIZEOF_SYMBOL;
    for (uint32_t i = 0; i < symbols;) {
        const uint64_t symbol = symbolTable + uint64_t{i} * IMAGE_SIZEOF_SYMBOL;
        // Advancing here, before the name test, keeps the loop moving on continue. A symbol with
        // two auxiliary records moves i by 3, so those records aren't read as symbols.
        i += 1 + At<uint8_t>(file, symbol + 17);  // the symbol and its auxiliary records
        // A short name in place, or a long one in the string table.
        std::string name;
        if (At<uint32_t>(file, symbol) == 0) {
            name = TextAt(file, strings + At<uint32_t>(file, symbol + 4));
        } else {
            // A short name that fills its eight bytes has no terminating zero, hence the limit.
            for (uint64_t k = 0; k < 8 && At<uint8_t>(file, symbol + k) != 0; ++k) {
                name += static_cast<char>(At<uint8_t>(file, symbol + k));
            }
        }
        // 32-bit Windows builds put an underscore before C names, so both spellings are accepted.
        if (name != "_driverState" && name != "driverState") continue;
        const int16_t section = At<int16_t>(file, symbol + 12);
        // Section numbers start at 1; zero and negative ones mark symbols that have no place in a
        // section. Leaving the loop ends in the "no symbol" error.
        if (section < 1 || section > sections) break;
        const uint32_t sectionAddress =
            At<uint32_t>(file, firstSection + (section - 1) * 40ull + 12);  // VirtualAddress
        const uint32_t offset = At<uint32_t>(file, symbol + 8);
        // A module handle on Windows is the address the image was loaded at, so the sum holds
        // wherever the DLL ended up.
        return static_cast<uint8_t *>(plugin.handle) + sectionAddress + offset;
    }
    *error = std::string(path) + " has no driverState symbol";
    return nullptr;
}

#else

// The record's address in the loaded shared object: its .symtab entry's
// value plus the load bias, and its size checked against the record's.
void *FindRecord(const PluginModule &plugin, std::string *error) {
    Dl_info info{};
    link_map *map = nullptr;
    // The address of AcqOpen leads to the module's file name, and the link map supplies the load
    // bias.
    if (dladdr(reinterpret_cast<void *>(plugin.AcqOpen), &info) == 0 ||
        dlinfo(plugin.handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        *error = "the loaded module is unknown to the dynamic linker";
        return nullptr;
    }
    const std::vector<uint8_t> file = ReadFile(info.dli_fname);
    // The size is tested first because memcmp reads the vector directly, without the bounds check
    // in At.
    if (file.size() < sizeof(ElfW(Ehdr)) || memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
        *error = std::string(info.dli_fname) + " is no ELF file";
        return nullptr;
    }
    const auto elf = At<ElfW(Ehdr)>(file, 0);
    for (unsigned s = 0; s < elf.e_shnum; ++s) {
        const auto table = At<ElfW(Shdr)>(file, elf.e_shoff + uint64_t{s} * elf.e_shentsize);
        // An entry size of zero would keep the inner loop from ever advancing.
        if (table.sh_type != SHT_SYMTAB || table.sh_entsize == 0) continue;
        // sh_link of a symbol table is the index of the section that holds its names.
        const auto names =
            At<ElfW(Shdr)>(file, elf.e_shoff + uint64_t{table.sh_link} * elf.e_shentsize);
        for (uint64_t at = 0; at + table.sh_entsize <= table.sh_size; at += table.sh_entsize) {
            const auto symbol = At<ElfW(Sym)>(file, table.sh_offset + at);
            if (ELF64_ST_TYPE(symbol.st_info) != STT_OBJECT ||
                TextAt(file, names.sh_offset + symbol.st_name) != "driverState") {
                continue;
            }
            // A different size means that the tests and the module were built with different
            // layouts, and fields read through the pointer would be wrong.
            if (symbol.st_size != sizeof(DriverState)) {
                *error = "driverState takes " + std::to_string(symbol.st_size) +
                         " bytes in the module, the tests' DriverState " +
                         std::to_string(sizeof(DriverState));
                return nullptr;
            }
            // The symbol value is relative to the load bias: 0x4040 with a bias of 0x10000 gives
            // 0x14040.
            return reinterpret_cast<void *>(map->l_addr + symbol.st_value);
        }
    }
    *error = std::string(info.dli_fname) + " has no driverState in its symbol table (stripped?)";
    return nullptr;
}

#endif

}  // namespace

// This is the live record and not a copy, so later reads see what the plug-in has changed since.
// The error text is left as it was on success.
const DriverState *LoadedDriverState(const PluginModule &plugin, std::string *error) {
    return static_cast<const DriverState *>(FindRecord(plugin, error));
}

void *LoadedModuleInstance(const PluginModule &plugin) {
#if defined(_WIN32)
    return plugin.handle;
#else
    // Outside Windows the handle from the loader isn't the load address, so the base is looked up
    // through a function known to be inside the module.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(plugin.AcqOpen), &info) == 0) return nullptr;
    return info.dli_fbase;
#endif
}

std::string DescribeDriverState(const DriverState &state) {
    std::ostringstream text;
// The label is made from the field name itself, so the two can't drift apart. Two pointers are
// written out by hand with a cast, because a stream would treat a character pointer as text and
// read what it points to.
#define CAPTFG_DESCRIBE(field) text << #field " = " << state.field << "\n";
    CAPTFG_DESCRIBE(boardHandle)
    CAPTFG_DESCRIBE(isOpen)
    text << "captureBuffer = " << static_cast<const void *>(state.captureBuffer) << "\n";
    CAPTFG_DESCRIBE(bufferSize)
    CAPTFG_DESCRIBE(width)
    CAPTFG_DESCRIBE(height)
    CAPTFG_DESCRIBE(bitDepth)
    CAPTFG_DESCRIBE(lutMask)
    CAPTFG_DESCRIBE(acquisitionMode)
    CAPTFG_DESCRIBE(eightBitView)
    CAPTFG_DESCRIBE(packed32)
    CAPTFG_DESCRIBE(externalTrigger)
    CAPTFG_DESCRIBE(softwareTrigger)
    CAPTFG_DESCRIBE(triggerMode)
    CAPTFG_DESCRIBE(triggerParam1)
    CAPTFG_DESCRIBE(triggerParam2)
    CAPTFG_DESCRIBE(triggerParam3)
    CAPTFG_DESCRIBE(chosenFamily)
    CAPTFG_DESCRIBE(chosenNumber)
    CAPTFG_DESCRIBE(boardChosen)
    CAPTFG_DESCRIBE(moduleInstance)
    text << "errorText = " << static_cast<const void *>(state.errorText) << "\n";
#undef CAPTFG_DESCRIBE
    return text.str();
}
