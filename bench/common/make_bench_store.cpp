// Writes the benchmark stores once, so that the benchmarks themselves neither spend the
// time nor carry the generator's memory in their peak figures.
//   make_bench_store FOLDER STORE...
// where each STORE is a record count (that many realistic records) or a store shape:
// empty, remark or digits (see generated_store.h).

#include "bench/common/generated_store.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER STORE...\n  STORE: a record count, empty, remark or digits\n", argv[0]);
        return 2;
    }
    try {
        for (int i = 2; i < argc; ++i) {
            const quillock::bench::GeneratedStore store = quillock::bench::generate_named(argv[1], argv[i]);
            std::printf("%s: %zu records, %zu bytes (%.1f a record), lookups aim at record %zu; %s\n",
                        store.path.c_str(), store.records, store.bytes, double(store.bytes) / double(store.records),
                        store.target, store.about.c_str());
        }
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "make_bench_store: %s\n", failure.what());
        return 1;
    }
    return 0;
}
