// The bare client: replays a file of calls that the stand-in recorded
// (TESSARO_STANDIN_RECORD) against Tessaro.App, with nothing else around
// them, on libsystemd's sd-bus, the leanest binding of the call benchmark.
// It talks to the bus as trovale does (the owner's unique name, one
// blocking call at a time), maps the handles of the recorded run to those
// the server gives now, and passes each article text it loads on to the
// import that follows. Timing it beside trovale shows trovale's own cost.
//
//   bench_bare CALLS

#include "TessaroContract.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {
namespace Contract = TessaroContract;
constexpr uint64_t TimeoutUs = 30'000'000;

[[noreturn]] void die(const std::string &text)
{
    std::fprintf(stderr, "bench_bare: %s\n", text.c_str());
    std::exit(1);
}

void check(int result, const std::string &what)
{
    if (result < 0)
        die(what + ": " + std::strerror(-result));
}

std::string_view view(QLatin1String text)
{
    return {text.data(), size_t(text.size())};
}

struct Call
{
    std::string method;
    std::vector<std::string> arguments;
};

std::vector<Call> readCalls(const char *path)
{
    std::ifstream file(path);
    if (!file)
        die(std::string("cannot read ") + path);
    std::vector<Call> calls;
    for (std::string line; std::getline(file, line);) {
        if (line.empty())
            continue;
        std::istringstream fields(line);
        Call call;
        std::getline(fields, call.method, '\t');
        for (std::string field; std::getline(fields, field, '\t');)
            call.arguments.push_back(field);
        calls.push_back(std::move(call));
    }
    return calls;
}

const Contract::Method *methodNamed(const std::string &name)
{
    const auto method = std::find_if(Contract::Methods.cbegin(), Contract::Methods.cend(),
                                     [&](const Contract::Method &m) { return view(m.name) == name; });
    return method == Contract::Methods.cend() ? nullptr : &*method;
}

class Replay
{
public:
    Replay()
    {
        check(sd_bus_open_user(&m_bus), "session bus");
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message *reply = nullptr;
        if (sd_bus_call_method(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetNameOwner", &error, &reply, "s", Contract::BusName.data())
            < 0)
            die(std::string("no owner of ") + Contract::BusName.data());
        const char *owner = nullptr;
        check(sd_bus_message_read(reply, "s", &owner), "owner");
        m_owner = owner;
        sd_bus_message_unref(reply);
    }

    ~Replay() { sd_bus_flush_close_unref(m_bus); }

    Replay(const Replay &) = delete;
    Replay &operator=(const Replay &) = delete;

    void run(const Call &call)
    {
        sd_bus_message *message = nullptr;
        check(sd_bus_message_new_method_call(m_bus, &message, m_owner.c_str(), Contract::ObjectPath.data(),
                                             Contract::Interface.data(), call.method.c_str()),
              call.method);
        check(sd_bus_message_set_auto_start(message, 0), call.method);
        if (const Contract::Method *method = methodNamed(call.method))
            appendArguments(message, *method, call);
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message *reply = nullptr;
        if (sd_bus_call(m_bus, message, TimeoutUs, &error, &reply) < 0)
            die(call.method + ": " + (error.message ? error.message : "no reply"));
        keepResult(call.method, reply);
        sd_bus_message_unref(reply);
        sd_bus_message_unref(message);
    }

private:
    // The recorded run's handle stands for the handle its open gave; the
    // first use after an open tells which that was.
    int32_t handle(const std::string &recorded)
    {
        const int32_t old = int32_t(std::strtol(recorded.c_str(), nullptr, 10));
        const auto found = m_handles.find(old);
        if (found != m_handles.end() && found->second == m_lastOpened)
            return found->second;
        m_handles[old] = m_lastOpened;
        return m_lastOpened;
    }

    // Each recorded argument as its type in the contract; a handle mapped
    // to the current run's, an article the text loaded last.
    void appendArguments(sd_bus_message *message, const Contract::Method &method, const Call &call)
    {
        for (size_t i = 0; i < method.inArguments.size(); ++i) {
            const Contract::Argument &argument = method.inArguments[i];
            const std::string &recorded = call.arguments.at(i);
            int appended = 0;
            if (argument.name == QLatin1String("handle")) {
                const int32_t mapped = handle(recorded);
                appended = sd_bus_message_append_basic(message, 'i', &mapped);
            } else if (argument.type == QLatin1String("ay")) {
                appended = sd_bus_message_append_array(message, 'y', m_text.data(), m_text.size());
            } else if (argument.type == QLatin1String("s")) {
                appended = sd_bus_message_append_basic(message, 's', recorded.c_str());
            } else if (argument.type == QLatin1String("b")) {
                const int value = recorded == "1";
                appended = sd_bus_message_append_basic(message, 'b', &value);
            } else {
                const int32_t value = int32_t(std::strtol(recorded.c_str(), nullptr, 10));
                appended = sd_bus_message_append_basic(message, 'i', &value);
            }
            check(appended, call.method + " arguments");
        }
    }

    void keepResult(const std::string &method, sd_bus_message *reply)
    {
        if (method == view(Contract::NewsGrpOpen.name)) {
            check(sd_bus_message_read_basic(reply, 'i', &m_lastOpened), method);
        } else if (method == view(Contract::NewsArtText.name)) {
            const void *bytes = nullptr;
            size_t size = 0;
            check(sd_bus_message_read_array(reply, 'y', &bytes, &size), method);
            m_text.assign(static_cast<const char *>(bytes), size);
        }
    }

    sd_bus *m_bus = nullptr;
    std::string m_owner;
    std::unordered_map<int32_t, int32_t> m_handles;
    int32_t m_lastOpened = 0;
    std::string m_text;
};
} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        die("usage: bench_bare CALLS");
    const std::vector<Call> calls = readCalls(argv[1]);
    Replay replay;
    for (const Call &call : calls)
        replay.run(call);
    return 0;
}
