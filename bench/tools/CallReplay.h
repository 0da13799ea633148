#pragma once

#include "RecordedCalls.h"

#include <systemd/sd-bus.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

// How far a replay may run ahead of the answers: the bounds of trovale's
// copying pass, so that the bare client waits where trovale must wait.
namespace ReplayBounds {
// NewsGrpName calls sent ahead of the one whose answer is awaited.
inline constexpr int NamesAhead = 64;
// NewsArtText calls unanswered; and no further one while the loaded texts
// not yet imported plus the largest text seen for each load in flight
// would pass TextBytes.
inline constexpr int LoadsInFlight = 16;
// NewsImport calls unanswered, and their texts together.
inline constexpr int ImportsInFlight = 16;
inline constexpr size_t TextBytes = size_t(4) << 20;
} // namespace ReplayBounds

// Replays recorded calls against the owner of Tessaro.App on sd-bus. The
// handles of the recorded run stand for those the server gives now, and
// each import passes on the text loaded for it.
//
// Sequential: every call waits for its answer. In flight: a call waits
// only for what it needs (an open's handle, the text an import passes on,
// the answers that NewsGrpCount, NewsArtNoMin and NewsArtNoMax give) and
// for the bounds above; a close waits for its answer, as the walk does; a pair's
// imports are all answered before the next pair's first import. The calls
// go out in the recorded order either way, so the server sees the same.
class CallReplay
{
public:
    enum class Mode { Sequential, InFlight };

    explicit CallReplay(Mode mode);
    ~CallReplay();
    CallReplay(const CallReplay &) = delete;
    CallReplay &operator=(const CallReplay &) = delete;

    // Ends the program when a call fails.
    void run(const RecordedCall &call);
    // Waits for every answer still out.
    void finish();

private:
    struct Pending
    {
        CallReplay *replay;
        const RecordedCall *call;
        uint64_t serial;
        size_t importBytes = 0;
        bool answered = false;
    };
    // A loaded text, held in its answer until an import passes it on.
    struct Text
    {
        sd_bus_message *reply;
        const void *bytes;
        size_t size;
    };

    static int onReply(sd_bus_message *reply, void *pending, sd_bus_error *);
    void answered(Pending &pending, sd_bus_message *reply);
    template<typename Ready>
    void waitUntil(Ready ready);
    void waitForAnswer(uint64_t serial);
    void waitBeforeSending(const RecordedCall &call);
    bool mayLoad() const;
    Text takeText(size_t size);
    void waitBeforeImport(size_t size);
    Pending &send(const RecordedCall &call, const Text *text);
    void appendArguments(sd_bus_message *message, const RecordedCall &call, const Text *text);
    int32_t handle(const std::string &recorded);

    Mode m_mode;
    sd_bus *m_bus = nullptr;
    std::string m_owner;
    std::unordered_map<int32_t, int32_t> m_handles;
    int32_t m_lastOpened = 0;
    std::deque<Pending> m_pending; // in the order sent
    std::deque<Text> m_texts;      // loaded, in the order of their loads
    uint64_t m_sent = 0;
    uint64_t m_opens = 0;
    uint64_t m_importsOpen = 0; // the open whose pair the imports in flight belong to
    int m_names = 0;
    int m_loads = 0;
    int m_imports = 0;
    int m_closes = 0;
    size_t m_unusedBytes = 0;
    size_t m_largestText = 0;
    size_t m_importBytes = 0;
};
