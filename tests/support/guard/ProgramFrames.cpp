/*
 * Names stack frames from the running executable's own file. At construction it records the
 * executable's load segments and load bias, maps /proc/self/exe, and reads two tables: the
 * function symbols, and (from the DWARF address ranges) which compile unit each stretch of code
 * came from. describe and isTestCode first turn a return address into an address in the file with
 * programAddress, then binary-search the two sorted tables. describe names frames outside the
 * executable through dladdr instead. The tables are filled once, in the constructor, and only read
 * afterwards; the single instance is reached through instance().
 */
#include "ProgramFrames.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// DWARF's codes that the compile unit's first entry is read with.
constexpr unsigned kAttributeName = 0x03;
// Each of these forms is skipped by its encoded size when unitName walks the first entry, so a
// form missing from this list ends the lookup for that unit.
enum Form : unsigned {
    kAddr = 0x01,
    kBlock2 = 0x03,
    kBlock4 = 0x04,
    kData2 = 0x05,
    kData4 = 0x06,
    kData8 = 0x07,
    kString = 0x08,
    kBlock = 0x09,
    kBlock1 = 0x0a,
    kData1 = 0x0b,
    kFlag = 0x0c,
    kSdata = 0x0d,
    kStrp = 0x0e,
    kUdata = 0x0f,
    kRefAddr = 0x10,
    kRef1 = 0x11,
    kRef2 = 0x12,
    kRef4 = 0x13,
    kRef8 = 0x14,
    kRefUdata = 0x15,
    kSecOffset = 0x17,
    kExprloc = 0x18,
    kFlagPresent = 0x19,
    kStrx = 0x1a,
    kAddrx = 0x1b,
    kRefSup4 = 0x1c,
    kStrpSup = 0x1d,
    kData16 = 0x1e,
    kLineStrp = 0x1f,
    kRefSig8 = 0x20,
    kImplicitConst = 0x21,
    kLoclistx = 0x22,
    kRnglistx = 0x23,
    kRefSup8 = 0x24,
    kStrx1 = 0x25,
    kStrx2 = 0x26,
    kStrx3 = 0x27,
    kStrx4 = 0x28,
    kAddrx1 = 0x29,
    kAddrx2 = 0x2a,
    kAddrx3 = 0x2b,
    kAddrx4 = 0x2c,
};

// A cursor over one section that never reads past its end: a truncated or unexpected section gives zeros.
struct Cursor
{
    // The next byte to read; the cursor is usable only while this is non-null and before end, one
    // past the section's last byte.
    const unsigned char *at;
    const unsigned char *end;

    bool ok() const { return at && at < end; }
    // Reads a little-endian unsigned integer of the given width; bytes beyond end count as zero.
    // For example 0x34 0x12 with width 2 gives 0x1234, and with only the first byte present, 0x34.
    std::uint64_t fixed(int bytes)
    {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes && at < end; ++i)
            value |= std::uint64_t(*at++) << (8 * i);
        return value;
    }
    // Decodes LEB128: seven bits per byte, lowest group first, continuing while a byte's top bit
    // is set; bits beyond 64 are dropped. For example 0xe5 0x8e 0x26 gives 101 + 14*128 + 38*16384
    // = 624485.
    std::uint64_t leb(bool isSigned = false)
    {
        std::uint64_t value = 0;
        int shift = 0;
        unsigned char byte = 0x80;
        while ((byte & 0x80) && at < end) {
            byte = *at++;
            if (shift < 64)
                value |= std::uint64_t(byte & 0x7f) << shift;
            shift += 7;
        }
        // For a signed value, bit 6 of the last byte is the sign, and filling every bit from shift
        // upward extends it: the single byte 0x7f ends with shift 7 and gives -1.
        if (isSigned && shift < 64 && (byte & 0x40))
            value |= ~std::uint64_t(0) << shift;
        return value;
    }
    // Returns the zero-terminated string at the cursor and moves past its terminator, so the next
    // field is read from right after it.
    const char *text()
    {
        const char *start = reinterpret_cast<const char *>(at);
        while (at < end && *at)
            ++at;
        if (at < end)
            ++at;
        return start;
    }
    // Clamps to end instead of moving the pointer past it, so a huge block length read from a
    // damaged section only exhausts the cursor.
    void skip(std::uint64_t bytes) { at = bytes < std::uint64_t(end - at) ? at + bytes : end; }
};

// Demangles with the C++ ABI demangler and frees its buffer with std::free. A name that does not
// demangle (nonzero status, such as a C symbol like "main") is returned unchanged; a null or empty
// name gives an empty string.
std::string demangled(const char *name)
{
    if (!name || !*name)
        return {};
    int status = 0;
    const std::unique_ptr<char, void (*)(void *)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                        &std::free);
    return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

// A source name the compiler was given, relative to the build folder ("../tests/...") or absolute, seen from
// the tree it belongs to: "tests/..." for the tests' own.
bool namesTestSource(const std::string &unit)
{
    std::string name = unit;
    // Leading "../" and "./" are stripped repeatedly, so "../../tests/a.cpp" becomes "tests/a.cpp"
    // and counts as the tests' own.
    while (name.rfind("../", 0) == 0 || name.rfind("./", 0) == 0)
        name.erase(0, name[0] == '.' && name[1] == '/' ? 2 : 3);
    if (name.rfind("tests/", 0) == 0)
        return true;
    // An absolute name: below the source or the build tree, which the test's environment names.
    for (const char *variable : {"QUILLO_SOURCE_DIR", "QUILLO_BINARY_DIR"}) {
        const char *root = std::getenv(variable);
        if (root && *root && name.rfind(std::string(root) + "/tests/", 0) == 0)
            return true;
    }
    return false;
}

} // namespace

// Created on the first call; a function-local static is initialised only once, even when first
// calls race.
ProgramFrames &ProgramFrames::instance()
{
    // Never destroyed: a frame may be named while the program's statics are torn down.
    static ProgramFrames *const frames = new ProgramFrames;
    return *frames;
}

// Records the executable's segments and bias first, then reads the file; after this the object is
// only read.
ProgramFrames::ProgramFrames()
{
    // The callback returns 1, which stops the iteration after the first object, so only the
    // executable's PT_LOAD segments are kept. Each is kept as its run-time [start, end): the bias
    // plus the segment's virtual address and memory size.
    dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *data) {
            auto *self = static_cast<ProgramFrames *>(data);
            // The first object is the executable itself.
            self->m_bias = info->dlpi_addr;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr) &header = info->dlpi_phdr[i];
                if (header.p_type == PT_LOAD)
                    self->m_segments.emplace_back(info->dlpi_addr + header.p_vaddr,
                                                  info->dlpi_addr + header.p_vaddr + header.p_memsz);
            }
            return 1;
        },
        this);
    read();
}

void ProgramFrames::read()
{
    // The mapping is kept for the object's life, because the names stored in m_functions and the
    // string sections point into it.
    const int file = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return;
    struct stat status;
    if (::fstat(file, &status) == 0 && status.st_size > 0) {
        void *mapped = ::mmap(nullptr, std::size_t(status.st_size), PROT_READ, MAP_PRIVATE, file, 0);
        if (mapped != MAP_FAILED) {
            m_image = static_cast<const unsigned char *>(mapped);
            m_imageSize = std::size_t(status.st_size);
        }
    }
    ::close(file);
    // If this or any later check fails, the tables stay empty: frames in the executable then get
    // no function or origin, and knowsSources returns false.
    if (!m_image || m_imageSize < sizeof(ElfW(Ehdr)) || std::memcmp(m_image, ELFMAG, SELFMAG) != 0)
        return;
    const auto *header = reinterpret_cast<const ElfW(Ehdr) *>(m_image);
    // The section header table must lie inside the file, and the section-name index must be valid,
    // before either is read.
    if (header->e_shoff == 0 || header->e_shoff + header->e_shnum * sizeof(ElfW(Shdr)) > m_imageSize
        || header->e_shstrndx >= header->e_shnum)
        return;
    const auto *sections = reinterpret_cast<const ElfW(Shdr) *>(m_image + header->e_shoff);
    const ElfW(Shdr) &namesSection = sections[header->e_shstrndx];
    // A section's bytes in the file. A section that takes no file space (SHT_NOBITS) or runs past
    // the file's end gives null and 0.
    const auto contents = [this](const ElfW(Shdr) & section) -> std::pair<const unsigned char *, std::size_t> {
        if (section.sh_type == SHT_NOBITS || section.sh_offset + section.sh_size > m_imageSize)
            return {nullptr, 0};
        return {m_image + section.sh_offset, std::size_t(section.sh_size)};
    };
    const char *names = reinterpret_cast<const char *>(contents(namesSection).first);
    if (!names)
        return;
    std::pair<const unsigned char *, std::size_t> symbols{}, symbolNames{}, ranges{};
    // Sections are matched by name, and a later duplicate replaces an earlier one. The string
    // table of .symtab is the section its sh_link names.
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_name >= namesSection.sh_size)
            continue;
        const char *name = names + sections[i].sh_name;
        const auto found = contents(sections[i]);
        if (std::strcmp(name, ".symtab") == 0) {
            symbols = found;
            if (sections[i].sh_link < header->e_shnum)
                symbolNames = contents(sections[sections[i].sh_link]);
        } else if (std::strcmp(name, ".debug_aranges") == 0) {
            ranges = found;
        } else if (std::strcmp(name, ".debug_info") == 0) {
            m_info = found.first;
            m_infoSize = found.second;
        } else if (std::strcmp(name, ".debug_abbrev") == 0) {
            m_abbrev = found.first;
            m_abbrevSize = found.second;
        } else if (std::strcmp(name, ".debug_str") == 0) {
            m_str = reinterpret_cast<const char *>(found.first);
            m_strSize = found.second;
        } else if (std::strcmp(name, ".debug_line_str") == 0) {
            m_lineStr = reinterpret_cast<const char *>(found.first);
            m_lineStrSize = found.second;
        }
    }
    // Symbols need their string table, and unit names need .debug_info and .debug_abbrev.
    // .debug_str and .debug_line_str are optional; unitName checks them when a name refers to
    // them.
    if (symbols.first && symbolNames.first)
        readSymbols(symbols.first, symbols.second, reinterpret_cast<const char *>(symbolNames.first),
                    symbolNames.second);
    if (ranges.first && m_info && m_abbrev)
        readUnits(ranges.first, ranges.second);
}

// Keeps only function symbols that have a size and a name inside the string table. Their values
// are file virtual addresses, the same kind programAddress returns. Sorting by start lets describe
// use upper_bound.
void ProgramFrames::readSymbols(const unsigned char *symbols, std::size_t size, const char *names,
                                std::size_t namesSize)
{
    const auto *symbol = reinterpret_cast<const ElfW(Sym) *>(symbols);
    const std::size_t count = size / sizeof(ElfW(Sym));
    for (std::size_t i = 0; i < count; ++i) {
        if (ELF64_ST_TYPE(symbol[i].st_info) != STT_FUNC || symbol[i].st_size == 0 || symbol[i].st_name >= namesSize)
            continue;
        m_functions.push_back({symbol[i].st_value, symbol[i].st_value + symbol[i].st_size, names + symbol[i].st_name});
    }
    std::sort(m_functions.begin(), m_functions.end(),
              [](const Function &a, const Function &b) { return a.start < b.start; });
}

void ProgramFrames::readUnits(const unsigned char *ranges, std::size_t rangesSize)
{
    // .debug_aranges: per compile unit a header and the address ranges of its code, up to a pair of zeros.
    Cursor sets{ranges, ranges + rangesSize};
    // Maps a unit's .debug_info offset to its index in m_units, so a unit that several sets refer
    // to is named only once.
    std::vector<std::pair<std::uint64_t, std::size_t>> unitAt;
    while (sets.ok()) {
        const unsigned char *setStart = sets.at;
        // A length of 0xffffffff marks 64-bit DWARF: the real length follows in 8 bytes, and
        // offsets into other sections become 8 bytes wide.
        std::uint64_t length = sets.fixed(4);
        int offsetBytes = 4;
        if (length == 0xffffffffu) {
            length = sets.fixed(8);
            offsetBytes = 8;
        }
        // The set's end is clamped to the section's end, so a truncated length cannot carry the
        // reads beyond it.
        const unsigned char *setEnd = sets.at + std::min<std::uint64_t>(length, std::uint64_t(sets.end - sets.at));
        // Skips the version, reads the unit's offset and address size, then skips the segment
        // selector size. A set whose address size is neither 4 nor 8 is skipped whole.
        sets.fixed(2);
        const std::uint64_t infoOffset = sets.fixed(offsetBytes);
        const int addressBytes = int(sets.fixed(1));
        sets.fixed(1);
        if (addressBytes != 4 && addressBytes != 8) {
            sets.at = setEnd;
            continue;
        }
        // The tuples start at a multiple of twice the address size from the set's start.
        const std::size_t header = std::size_t(sets.at - setStart);
        const std::size_t alignment = std::size_t(2 * addressBytes);
        // For example, a 32-bit header of 4+2+4+1+1 = 12 bytes with 8-byte addresses gives an
        // alignment of 16, so 4 padding bytes are skipped.
        sets.skip((alignment - header % alignment) % alignment);
        const auto known = std::find_if(unitAt.begin(), unitAt.end(),
                                        [infoOffset](const auto &unit) { return unit.first == infoOffset; });
        std::size_t unit = 0;
        if (known != unitAt.end()) {
            unit = known->second;
        } else {
            unit = m_units.size();
            m_units.push_back(unitName(std::size_t(infoOffset)));
            unitAt.emplace_back(infoOffset, unit);
        }
        // (start, length) pairs are read until the (0, 0) terminator or the end of the set.
        Cursor tuples{sets.at, setEnd};
        while (tuples.ok()) {
            const std::uint64_t start = tuples.fixed(addressBytes);
            const std::uint64_t size = tuples.fixed(addressBytes);
            if (start == 0 && size == 0)
                break;
            // Code the linker dropped (an inline function kept from another unit) is left at address 0.
            if (start != 0 && size != 0)
                m_ranges.push_back({std::uintptr_t(start), std::uintptr_t(start + size), unit});
        }
        sets.at = setEnd;
    }
    // Sorted by start for the binary search in rangeOf.
    std::sort(m_ranges.begin(), m_ranges.end(), [](const Range &a, const Range &b) { return a.start < b.start; });
}

// Reads the unit header: version 5 puts the unit type and address size before the abbreviation
// offset, while earlier versions put the offset first. It then finds the abbreviation matching the
// first entry's code and walks that abbreviation's attributes, skipping each value in .debug_info,
// until it reaches the name. It returns empty when there is no name or a form is unknown.
std::string ProgramFrames::unitName(std::size_t infoOffset) const
{
    if (infoOffset >= m_infoSize)
        return {};
    Cursor unit{m_info + infoOffset, m_info + m_infoSize};
    std::uint64_t length = unit.fixed(4);
    int offsetBytes = 4;
    if (length == 0xffffffffu) {
        length = unit.fixed(8);
        offsetBytes = 8;
    }
    const int version = int(unit.fixed(2));
    std::uint64_t abbrevOffset = 0;
    int addressBytes = 8;
    if (version >= 5) {
        unit.fixed(1);
        addressBytes = int(unit.fixed(1));
        abbrevOffset = unit.fixed(offsetBytes);
    } else {
        abbrevOffset = unit.fixed(offsetBytes);
        addressBytes = int(unit.fixed(1));
    }
    // The first entry's abbreviation code follows the unit header directly.
    const std::uint64_t code = unit.leb();
    if (abbrevOffset >= m_abbrevSize)
        return {};
    // The abbreviation of the unit's first entry lists its attributes' forms.
    Cursor abbrevs{m_abbrev + abbrevOffset, m_abbrev + m_abbrevSize};
    // Each abbreviation holds its code, tag and children flag, then (attribute, form) pairs ending
    // in (0, 0); a code of 0 ends the table.
    while (abbrevs.ok()) {
        const std::uint64_t entry = abbrevs.leb();
        if (entry == 0)
            return {};
        abbrevs.leb();
        abbrevs.fixed(1);
        if (entry != code) {
            // Other abbreviations are skipped pair by pair. Starting at (1, 1) enters the loop,
            // and an implicit_const value stored in the abbreviation is read so the next pair
            // lines up.
            for (std::uint64_t attribute = 1, form = 1; attribute || form;) {
                attribute = abbrevs.leb();
                form = abbrevs.leb();
                if (form == kImplicitConst)
                    abbrevs.leb(true);
            }
            continue;
        }
        for (;;) {
            const std::uint64_t attribute = abbrevs.leb();
            const std::uint64_t form = abbrevs.leb();
            if (attribute == 0 && form == 0)
                return {};
            if (form == kImplicitConst)
                abbrevs.leb(true);
            // The name is stored inline, or as an offsetBytes-wide offset into .debug_str or
            // .debug_line_str. Any other form, such as strx, gives an empty name.
            if (attribute == kAttributeName) {
                if (form == kString)
                    return unit.text();
                const std::uint64_t offset = unit.fixed(offsetBytes);
                if (form == kStrp && offset < m_strSize)
                    return m_str + offset;
                if (form == kLineStrp && m_lineStr && offset < m_lineStrSize)
                    return m_lineStr + offset;
                return {};
            }
            // Each attribute before the name is skipped by its form, so the unit cursor lands on
            // the name's value. For example, data2 skips 2 bytes, and block1 reads a one-byte
            // length and skips that many.
            switch (form) {
            case kAddr:
                unit.skip(std::uint64_t(addressBytes));
                break;
            case kData1:
            case kRef1:
            case kFlag:
            case kStrx1:
            case kAddrx1:
                unit.skip(1);
                break;
            case kData2:
            case kRef2:
            case kStrx2:
            case kAddrx2:
                unit.skip(2);
                break;
            case kStrx3:
            case kAddrx3:
                unit.skip(3);
                break;
            case kData4:
            case kRef4:
            case kRefSup4:
            case kStrx4:
            case kAddrx4:
                unit.skip(4);
                break;
            case kData8:
            case kRef8:
            case kRefSig8:
            case kRefSup8:
                unit.skip(8);
                break;
            case kData16:
                unit.skip(16);
                break;
            case kStrp:
            case kLineStrp:
            case kSecOffset:
            case kRefAddr:
            case kStrpSup:
                unit.skip(std::uint64_t(offsetBytes));
                break;
            case kString:
                unit.text();
                break;
            case kSdata:
                unit.leb(true);
                break;
            case kUdata:
            case kRefUdata:
            case kStrx:
            case kAddrx:
            case kLoclistx:
            case kRnglistx:
                unit.leb();
                break;
            case kBlock1:
                unit.skip(unit.fixed(1));
                break;
            case kBlock2:
                unit.skip(unit.fixed(2));
                break;
            case kBlock4:
                unit.skip(unit.fixed(4));
                break;
            case kBlock:
            case kExprloc:
                unit.skip(unit.leb());
                break;
            // These forms take no bytes in .debug_info.
            case kFlagPresent:
            case kImplicitConst:
                break;
            default:
                // A form this reader does not know: the rest of the entry cannot be found.
                return {};
            }
        }
    }
    return {};
}

// Subtracts the bias, but only for an address inside one of the executable's load segments. For
// example, a bias of 0x555555554000 and an address of 0x555555555234 give 0x1234.
bool ProgramFrames::programAddress(const void *pc, std::uintptr_t *address) const
{
    const auto at = reinterpret_cast<std::uintptr_t>(pc);
    for (const auto &[start, end] : m_segments) {
        if (at >= start && at < end) {
            *address = at - m_bias;
            return true;
        }
    }
    return false;
}

// Finds the last range starting at or below the address, which matches only if the address is
// below its end. With ranges [0x1000, 0x1100) and [0x2000, 0x2050), 0x1050 finds the first range
// and 0x1800 finds none.
const ProgramFrames::Range *ProgramFrames::rangeOf(std::uintptr_t address) const
{
    auto after = std::upper_bound(m_ranges.begin(), m_ranges.end(), address,
                                  [](std::uintptr_t value, const Range &range) { return value < range.start; });
    if (after == m_ranges.begin())
        return nullptr;
    --after;
    return address < after->end ? &*after : nullptr;
}

ProgramFrames::Frame ProgramFrames::describe(const void *pc) const
{
    Frame frame;
    std::uintptr_t address = 0;
    // A return address: the call itself lies just before it.
    const void *call = static_cast<const unsigned char *>(pc) - 1;
    if (programAddress(call, &address)) {
        frame.inProgram = true;
        auto after =
            std::upper_bound(m_functions.begin(), m_functions.end(), address,
                             [](std::uintptr_t value, const Function &function) { return value < function.start; });
        // The function with the greatest start at or below the address, provided the address lies
        // before that function's end.
        if (after != m_functions.begin() && address < (after - 1)->end)
            frame.function = demangled((after - 1)->name);
        if (const Range *range = rangeOf(address))
            frame.origin = m_units.at(range->unit);
        return frame;
    }
    // Outside the executable, dladdr gives the nearest exported symbol and the file of the shared
    // object, whose final path component becomes the origin: "/usr/lib/libc.so.6" gives
    // "libc.so.6".
    Dl_info info;
    if (dladdr(call, &info)) {
        frame.function = demangled(info.dli_sname);
        if (info.dli_fname) {
            const char *slash = std::strrchr(info.dli_fname, '/');
            frame.origin = slash ? slash + 1 : info.dli_fname;
        }
    }
    return frame;
}

// Uses the same one-byte step back as describe. An address outside the executable, or in no range,
// is not test code, so without debug information nothing counts as the tests' own.
bool ProgramFrames::isTestCode(const void *pc) const
{
    std::uintptr_t address = 0;
    if (!programAddress(static_cast<const unsigned char *>(pc) - 1, &address))
        return false;
    const Range *range = rangeOf(address);
    return range && namesTestSource(m_units.at(range->unit));
}
