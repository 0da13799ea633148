#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

// Takes "--sizes A,B,..." out of the command line before Google Benchmark
// sees it, and registers one benchmark per size.
inline std::vector<long> takeSizes(int &argc, char **argv, std::vector<long> sizes)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--sizes=", 8) != 0 && std::strcmp(argv[i], "--sizes") != 0)
            continue;
        const bool separate = std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc;
        const char *list = separate ? argv[i + 1] : argv[i] + 8;
        sizes.clear();
        for (const char *p = list; *p;) {
            char *end = nullptr;
            sizes.push_back(std::strtol(p, &end, 10));
            p = *end == ',' ? end + 1 : end;
            if (end == p && *p)
                break;
        }
        const int taken = separate ? 2 : 1;
        for (int j = i; j + taken < argc; ++j)
            argv[j] = argv[j + taken];
        argc -= taken;
        break;
    }
    return sizes;
}
