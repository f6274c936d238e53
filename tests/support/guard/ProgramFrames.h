#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The frames of a stack told apart and named from the running program's own executable: its function symbols
// and, from its debug information, the source each stretch of its code was compiled from. Read once, from
// /proc/self/exe mapped whole; the program's libraries (Qt, the C library, FFmpeg) are named through the
// dynamic linker. Needs no Qt, so that it runs under any program the guard is loaded into.
class ProgramFrames
{
public:
    struct Frame
    {
        // In the executable itself, rather than in a shared library.
        bool inProgram = false;
        // The function's name, demangled when it can be; empty when unknown.
        std::string function;
        // The source the code was compiled from (as the compiler was given it), or the shared library's file.
        std::string origin;
    };

    static ProgramFrames &instance();

    Frame describe(const void *pc) const;
    // Whether the code at pc, in the executable, was compiled from the tests' own sources (the test tree's
    // sources and generated files, which sit below a folder named "tests" of the source or build tree).
    bool isTestCode(const void *pc) const;
    // False when the executable carries no debug information that names its sources: no frame is then taken
    // for the tests' own.
    bool knowsSources() const { return !m_ranges.empty(); }

private:
    struct Function
    {
        std::uintptr_t start;
        std::uintptr_t end;
        const char *name;
    };
    struct Range
    {
        std::uintptr_t start;
        std::uintptr_t end;
        std::size_t unit;
    };

    ProgramFrames();
    void read();
    void readSymbols(const unsigned char *symbols, std::size_t size, const char *names, std::size_t namesSize);
    void readUnits(const unsigned char *ranges, std::size_t rangesSize);
    std::string unitName(std::size_t infoOffset) const;
    // The executable's address of pc, when pc lies in it.
    bool programAddress(const void *pc, std::uintptr_t *address) const;
    const Range *rangeOf(std::uintptr_t address) const;

    const unsigned char *m_image = nullptr;
    std::size_t m_imageSize = 0;
    std::uintptr_t m_bias = 0;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> m_segments;
    std::vector<Function> m_functions;
    std::vector<Range> m_ranges;
    std::vector<std::string> m_units;
    // The sections the compile units' names are read from.
    const unsigned char *m_info = nullptr, *m_abbrev = nullptr;
    std::size_t m_infoSize = 0, m_abbrevSize = 0;
    const char *m_str = nullptr, *m_lineStr = nullptr;
    std::size_t m_strSize = 0, m_lineStrSize = 0;
};
