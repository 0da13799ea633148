// The bare client: replays a file of calls that the stand-in recorded
// (TESSARO_STANDIN_RECORD) against Tessaro.App, with nothing else around
// them, on libsystemd's sd-bus, the leanest binding of the call benchmark.
// Timing it beside trovale shows trovale's own cost. By default it keeps
// calls in flight within the bounds of trovale's pass; --sequential waits
// for every answer before the next call.
//
//   bench_bare [--sequential] CALLS

#include "CallReplay.h"
#include "RecordedCalls.h"

#include <cstring>
#include <vector>

int main(int argc, char **argv)
{
    const bool sequential = argc == 3 && std::strcmp(argv[1], "--sequential") == 0;
    if (argc != 2 && !sequential)
        die("usage: bench_bare [--sequential] CALLS");
    const std::vector<RecordedCall> calls = readCalls(argv[argc - 1]);
    CallReplay replay(sequential ? CallReplay::Mode::Sequential : CallReplay::Mode::InFlight);
    for (const RecordedCall &call : calls)
        replay.run(call);
    replay.finish();
    return 0;
}
