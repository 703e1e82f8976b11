// Naming the frames of a recorded backtrace. dladdr() knows only exported symbols, and a plug-in
// exports little more than its entry points; the symbol table of the binary on disk (.symtab, kept
// in unstripped builds) names every function, hidden ones included.
#include "RealtimeGuard.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

namespace brovanta::realtime
{
namespace
{
// One function from a binary's symbol table: its start counted from the binary's own base, a size
// of at least 1, and its name as stored, still mangled.
struct Symbol
{
    uint64_t start, size;
    std::string name;
};

// A binary's functions by address (relative to where its first segment is loaded), sorted.
std::vector<Symbol> readFunctionSymbols (const std::string& path)
{
    // The whole file is read into memory. A missing or unreadable file gives no bytes, and the
    // check below then returns an empty list.
    std::ifstream file (path, std::ios::binary);
    const std::string bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    std::vector<Symbol> symbols;

    // Only 64-bit ELF files are read. Anything else yields no symbols, so every frame in that
    // binary falls back to the name dladdr gives.
    if (bytes.size() < sizeof (Elf64_Ehdr) || std::memcmp (bytes.data(), ELFMAG, SELFMAG) != 0 || bytes[EI_CLASS] != ELFCLASS64)
        return symbols;

    // Every read at an offset taken from the file goes through here. It gives a pointer only when
    // all `size` bytes lie inside the file; for example, in a 100-byte file at (96, 8) gives null.
    const auto at = [&bytes] (uint64_t offset, uint64_t size) -> const char*
    { return offset + size <= bytes.size() ? bytes.data() + offset : nullptr; };

    Elf64_Ehdr header;
    std::memcpy (&header, bytes.data(), sizeof header);

    // A section header that lies outside the file stays zeroed, so its type is SHT_NULL and the
    // loop below skips it.
    std::vector<Elf64_Shdr> sections (header.e_shnum);
    for (size_t i = 0; i < sections.size(); ++i)
        if (const auto* section = at (header.e_shoff + i * sizeof (Elf64_Shdr), sizeof (Elf64_Shdr)))
            std::memcpy (&sections[i], section, sizeof (Elf64_Shdr));

    // Addresses in the table count from the binary's own base; the first loadable segment's address
    // is where that base sits (0 for shared objects and position-independent programs).
    uint64_t base = 0;
    for (size_t i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr segment;
        if (const auto* data = at (header.e_phoff + i * sizeof (Elf64_Phdr), sizeof (Elf64_Phdr)))
        {
            std::memcpy (&segment, data, sizeof segment);
            if (segment.p_type == PT_LOAD)
            {
                // For a program loaded at a fixed address whose first segment has p_vaddr 0x400000
                // and p_offset 0, base is 0x400000. A function at 0x401230 is then stored as
                // 0x1230, the same kind of offset that resolve computes from dli_fbase.
                base = segment.p_vaddr - segment.p_offset;
                break;
            }
        }
    }

    // Both .symtab and .dynsym are read, so an exported function can appear twice with the same
    // start. The lookup in resolve takes whichever copy sorts last.
    for (const auto& table : sections)
    {
        // sh_link gives the index of the string table that holds this table's names. A link out of
        // range skips the table.
        if ((table.sh_type != SHT_SYMTAB && table.sh_type != SHT_DYNSYM) || table.sh_link >= sections.size())
            continue;

        const auto& names = sections[table.sh_link];

        // Only whole entries are read. A table cut short by the end of the file stops at the first
        // entry that does not fit.
        for (uint64_t offset = 0; offset + sizeof (Elf64_Sym) <= table.sh_size; offset += sizeof (Elf64_Sym))
        {
            Elf64_Sym symbol;
            const auto* data = at (table.sh_offset + offset, sizeof symbol);
            if (data == nullptr)
                break;

            std::memcpy (&symbol, data, sizeof symbol);

            // Only function symbols with a nonzero address are kept; imported functions have
            // st_value 0. A name offset past the string table is skipped.
            if (ELF64_ST_TYPE (symbol.st_info) != STT_FUNC || symbol.st_value == 0 || symbol.st_name >= names.sh_size)
                continue;

            const auto* name = at (names.sh_offset + symbol.st_name, 1);
            // A symbol with size 0 gets size 1, so that an address exactly at its start still
            // falls inside it.
            if (name != nullptr)
                symbols.push_back ({ symbol.st_value - base, std::max<uint64_t> (symbol.st_size, 1), name });
        }
    }

    // Sorting by start lets resolve find the enclosing function with a binary search.
    std::sort (symbols.begin(), symbols.end(), [] (const Symbol& a, const Symbol& b)
               { return a.start < b.start; });
    return symbols;
}

std::string demangle (const std::string& name)
{
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, which the unique_ptr frees. For a name that is
    // not a mangled C++ name (a C function such as "main"), status is nonzero and the name comes
    // back unchanged.
    std::unique_ptr<char, decltype (&std::free)> readable (abi::__cxa_demangle (name.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && readable != nullptr ? std::string (readable.get()) : name;
}

const std::vector<Symbol>& functionsOf (const std::string& binary)
{
    // Each path is read once and kept for the life of the process, even when the result is empty.
    // std::map nodes never move, so a returned reference stays valid as other binaries are added.
    static std::map<std::string, std::vector<Symbol>> read;
    auto found = read.find (binary);

    if (found == read.end())
        found = read.emplace (binary, readFunctionSymbols (binary)).first;

    return found->second;
}
} // namespace

// For each address, dladdr gives the binary and its load base. The offset from that base is looked
// up in the binary's own symbols, then in dladdr's exported name, and otherwise the frame is left
// as "?".
std::vector<Frame> resolve (const std::vector<void*>& backtrace)
{
    std::vector<Frame> frames;

    for (auto* address : backtrace)
    {
        Frame frame;
        frame.address = address;
        frame.function = "?";

        Dl_info info{};
        if (dladdr (address, &info) != 0 && info.dli_fname != nullptr)
        {
            // realpath allocates its result, which is freed once it has been copied. If realpath
            // fails, the path dladdr gave is used as it stands.
            char* canonical = realpath (info.dli_fname, nullptr);
            frame.binary = canonical != nullptr ? canonical : info.dli_fname;
            std::free (canonical);

            // A return address points just past its call: look up the byte before it.
            const auto offset = (uint64_t) ((const char*) address - (const char*) info.dli_fbase) - 1;
            const auto& functions = functionsOf (info.dli_fname);
            // upper_bound finds the first symbol that starts after the offset, so the one before
            // it is the only one that can contain it. With symbols at 0x100 (size 0x40) and 0x200,
            // offset 0x13f matches the first, since 0x13f < 0x140; offset 0x150 falls between them
            // and takes the fallback.
            auto after = std::upper_bound (functions.begin(), functions.end(), offset, [] (uint64_t value, const Symbol& s)
                                           { return value < s.start; });

            if (after != functions.begin() && offset < std::prev (after)->start + std::prev (after)->size)
                frame.function = demangle (std::prev (after)->name);
            else if (info.dli_sname != nullptr)
                frame.function = demangle (info.dli_sname);
        }

        frames.push_back (std::move (frame));
    }

    return frames;
}

// Frames are numbered from 0, innermost first. Only the last path component of the binary is
// shown.
std::string describe (const std::vector<Frame>& frames)
{
    std::ostringstream text;

    for (size_t i = 0; i < frames.size(); ++i)
    {
        const auto slash = frames[i].binary.find_last_of ('/');
        // When dladdr could not place a frame, binary is empty, so the line ends in "()".
        text << "    #" << i << "  " << frames[i].function << "  (" << (slash == std::string::npos ? frames[i].binary : frames[i].binary.substr (slash + 1)) << ")\n";
    }

    return text.str();
}
} // namespace brovanta::realtime
