#pragma once

#include <chrono>
#include <cstdio>

#include <sys/resource.h>

// Times a client's calls and prints what one call cost: "µs switches",
// the wall time per call and the voluntary context switches (the waits
// for a wake-up, of all the client's threads) per call.
class ClientReport
{
public:
    ClientReport() : m_switches(voluntarySwitches()), m_start(std::chrono::steady_clock::now()) {}

    void print(int calls) const
    {
        const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - m_start;
        std::printf("%.2f %.2f\n", elapsed.count() / calls, double(voluntarySwitches() - m_switches) / calls);
    }

private:
    static long voluntarySwitches()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_nvcsw;
    }

    long m_switches;
    std::chrono::steady_clock::time_point m_start;
};
