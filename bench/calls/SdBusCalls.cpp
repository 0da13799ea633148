// The call benchmark's two ends on libsystemd's sd-bus, the floor of what
// a call through the session bus daemon costs.
//
//   bench_calls_sdbus serve        owns Tessaro.App until the bus goes away
//   bench_calls_sdbus call COUNT   COUNT NewsArtText + NewsImport pairs;
//                                  prints what one call cost (ClientReport)

#include "CallPlan.h"
#include "TessaroContract.h"
#include "ClientReport.h"

#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
namespace Contract = TessaroContract;

// Takes the negative errno style code that sd-bus returns and negates it again for strerror, so
// callers with an error of their own pass it negative too, as callPair does with -EBADMSG.
[[noreturn]] void die(const char *what, int error)
{
    std::fprintf(stderr, "bench_calls_sdbus: %s: %s\n", what, std::strerror(-error));
    std::exit(1);
}

// Only negative results end the program. Zero and positive ones are successes in sd-bus, and
// serve() still needs to tell the two apart after the check.
void check(int result, const char *what)
{
    if (result < 0)
        die(what, result);
}

const std::vector<char> Article(callplan::ArticleBytes, 'x');

// Serves NewsArtText. The handle and number are read only to take the arguments apart as a real
// server would; each call gets the same Article, so no lookup adds to the measured cost.
int articleText(sd_bus_message *call, void *, sd_bus_error *)
{
    int32_t handle = 0;
    int32_t number = 0;
    check(sd_bus_message_read(call, "ii", &handle, &number), "NewsArtText arguments");
    sd_bus_message *reply = nullptr;
    check(sd_bus_message_new_method_return(call, &reply), "reply");
    check(sd_bus_message_append_array(reply, 'y', Article.data(), Article.size()), "reply article");
    // A null bus means the one the reply is already attached to, and the null cookie says that no
    // answer to this message is expected.
    const int sent = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    // A positive result tells sd-bus that the call has been handled; a negative one makes it
    // answer the caller with an error.
    return sent < 0 ? sent : 1;
}

int import(sd_bus_message *call, void *, sd_bus_error *error)
{
    const void *text = nullptr;
    size_t size = 0;
    const char *group = nullptr;
    // sd-bus reads a D-Bus boolean into an int, so these two must not become bool: the read would
    // write past them.
    int keepsMessageId = 0;
    int reserved = 0;
    // The pointer leads into the call message itself, so nothing is copied and it is valid only as
    // long as that message.
    check(sd_bus_message_read_array(call, 'y', &text, &size), "NewsImport article");
    check(sd_bus_message_read(call, "sbb", &group, &keepsMessageId, &reserved), "NewsImport arguments");
    // Checks the size alone, not the content. sd_bus_error_set returns a negative code, which
    // makes sd-bus send the filled error as the answer.
    if (size != Article.size())
        return sd_bus_error_set(error, Contract::Errors::Failed.data(), "unexpected article size");
    return sd_bus_reply_method_return(call, "");
}

// sd-bus keeps pointing at this table after registration, so it has to live as long as the object;
// static storage sees to that. The empty result signature of NewsImport matches the empty reply
// that import() sends.
const sd_bus_vtable Methods[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD(Contract::NewsArtText.name.data(), Contract::NewsArtText.in.data(),
                  Contract::NewsArtText.outArguments[0].type.data(), articleText, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD(Contract::NewsImport.name.data(), Contract::NewsImport.in.data(), "", import,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

sd_bus *openBus()
{
    sd_bus *bus = nullptr;
    check(sd_bus_open_user(&bus), "session bus");
    return bus;
}

// The object is registered before the name is requested, so a client that finds the name owned
// also finds the methods behind it.
int serve()
{
    sd_bus *bus = openBus();
    check(sd_bus_add_object_vtable(bus, nullptr, Contract::ObjectPath.data(), Contract::Interface.data(), Methods,
                                   nullptr),
          "object");
    check(sd_bus_request_name(bus, Contract::BusName.data(), 0), "name");
    for (;;) {
        // Handles at most one step per call, and the result is positive while there may be more to
        // do. Waiting only on 0 keeps messages that are already queued from lying there while the
        // process sleeps.
        const int processed = sd_bus_process(bus, nullptr);
        // A bus that has gone away is the normal end of the server, so these two codes have to be
        // caught before check() would treat them as failures.
        if (processed == -ECONNRESET || processed == -ENOTCONN)
            return 0;
        check(processed, "process");
        if (processed == 0)
            check(sd_bus_wait(bus, UINT64_MAX), "wait");
    }
}

// Asks the bus daemon for the unique name behind Contract::BusName. The calls are then addressed
// to that connection directly.
std::string owner(sd_bus *bus)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message *reply = nullptr;
    check(sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "GetNameOwner", &error, &reply, "s", Contract::BusName.data()),
          "GetNameOwner");
    const char *name = nullptr;
    check(sd_bus_message_read(reply, "s", &name), "owner");
    // The string read from the reply belongs to the reply, so it is copied before the unref.
    std::string result = name;
    sd_bus_message_unref(reply);
    return result;
}

// One load and one import, each waiting for its answer. The article is passed on straight from the
// first reply's memory.
void callPair(sd_bus *bus, const std::string &server, int number)
{
    // sd-bus counts timeouts in microseconds: 5000 ms would become 5000000. The cast comes first
    // so that the multiplication is done in 64 bits.
    const uint64_t timeout = uint64_t(callplan::TimeoutMs) * 1000;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message *textCall = nullptr;
    sd_bus_message *text = nullptr;
    check(sd_bus_message_new_method_call(bus, &textCall, server.c_str(), Contract::ObjectPath.data(),
                                         Contract::Interface.data(), Contract::NewsArtText.name.data()),
          "NewsArtText");
    check(sd_bus_message_append(textCall, Contract::NewsArtText.in.data(), int32_t(1), int32_t(number)),
          "NewsArtText arguments");
    check(sd_bus_call(bus, textCall, timeout, &error, &text), "NewsArtText");
    const void *bytes = nullptr;
    size_t size = 0;
    check(sd_bus_message_read_array(text, 'y', &bytes, &size), "article");
    if (size != size_t(callplan::ArticleBytes))
        die("article size", -EBADMSG);

    sd_bus_message *importCall = nullptr;
    sd_bus_message *done = nullptr;
    check(sd_bus_message_new_method_call(bus, &importCall, server.c_str(), Contract::ObjectPath.data(),
                                         Contract::Interface.data(), Contract::NewsImport.name.data()),
          "NewsImport");
    check(sd_bus_message_append_array(importCall, 'y', bytes, size), "NewsImport article");
    check(sd_bus_message_append(importCall, "sbb", callplan::Target, 0, 0), "NewsImport arguments");
    check(sd_bus_call(bus, importCall, timeout, &error, &done), "NewsImport");
    // Released only here because bytes points into text, which must stay alive until the import
    // message has been filled from it.
    for (sd_bus_message *message : {textCall, text, importCall, done})
        sd_bus_message_unref(message);
}

// Opening the bus and looking up the owner come before the report is created, so neither falls
// between its construction and print().
int call(int count)
{
    sd_bus *bus = openBus();
    const std::string server = owner(bus);
    const ClientReport report;
    for (int i = 1; i <= count; ++i)
        callPair(bus, server, i);
    // Each pair makes two calls, so a COUNT of 500 is reported as 1000 calls.
    report.print(2 * count);
    sd_bus_flush_close_unref(bus);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "serve") == 0)
        return serve();
    // atoi gives 0 for text that is no number, so such a COUNT ends at the usage line just like 0
    // or a negative one.
    if (argc == 3 && std::strcmp(argv[1], "call") == 0 && std::atoi(argv[2]) > 0)
        return call(std::atoi(argv[2]));
    std::fprintf(stderr, "usage: bench_calls_sdbus serve | call COUNT\n");
    return 2;
}
