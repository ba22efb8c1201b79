// Writes a saved-connections table of the benchmarks' kind (see
// BenchTables): list.srv with its index list.mdx, ROWS rows, into DIR, which
// must hold no table yet.
//
//   bench-table DIR ROWS

#include "BenchTables.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench-table DIR ROWS\n");
        return 2;
    }
    try {
        quorvane::bench::BenchTables::build(argv[1], static_cast<uint32_t>(std::stoul(argv[2])));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-table: %s\n", e.what());
        return 1;
    }
    return 0;
}
