// Writes the benchmark stores once, so that the benchmarks themselves neither spend the
// time nor carry the generator's memory in their peak figures.
//   make_bench_store FOLDER RECORDS...

#include "bench/common/generated_store.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER RECORDS...\n", argv[0]);
        return 2;
    }
    try {
        for (int i = 2; i < argc; ++i) {
            const std::size_t records = std::stoul(argv[i]);
            const quillock::bench::GeneratedStore store = quillock::bench::generate_store(argv[1], records);
            std::printf("%s: %zu records, %zu bytes (%.1f a record), lookups aim at record %zu\n", store.path.c_str(),
                        store.records, store.bytes, double(store.bytes) / double(store.records), store.target);
        }
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "make_bench_store: %s\n", failure.what());
        return 1;
    }
    return 0;
}
