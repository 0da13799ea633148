/*
 * Sends recorded calls asynchronously and keeps count of what is still unanswered. run() chooses
 * the waits a call needs, send() queues a Pending and raises the counter for the call's kind, and
 * answered() lowers it, stores the result and shortens the queue. Answers are handled only inside
 * waitUntil(), which drives the bus until a condition on these counters holds, so no locks are
 * needed. A call given to run() must outlive its answer, since Pending keeps a pointer to it.
 */
#include "CallReplay.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
namespace Contract = TessaroContract;
using Kind = RecordedCall::Kind;
// 30 seconds, in the microseconds that sd_bus_call_async takes.
constexpr uint64_t TimeoutUs = 30'000'000;

void check(int result, const std::string &what)
{
    if (result < 0)
        die(what + ": " + std::strerror(-result));
}

// Calls whose answer the next calls depend on: the handle, the numbers to
// load, the number of groups; and a close, which trovale's walk waits for
// before its next group.
bool waitsForAnswer(Kind kind)
{
    return kind == Kind::GroupOpen || kind == Kind::LowestNumber || kind == Kind::HighestNumber
           || kind == Kind::GroupCount || kind == Kind::GroupClose || kind == Kind::Other;
}
} // namespace

CallReplay::CallReplay(Mode mode) : m_mode(mode)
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
    // Copied, because the string read belongs to the reply that is released next.
    m_owner = owner;
    sd_bus_message_unref(reply);
}

CallReplay::~CallReplay()
{
    // Texts that were loaded but never imported still hold a reference to their reply.
    for (const Text &text : m_texts)
        sd_bus_message_unref(text.reply);
    sd_bus_flush_close_unref(m_bus);
}

void CallReplay::run(const RecordedCall &call)
{
    if (m_mode == Mode::Sequential) {
        // For calls other than an import the reply stays null, which sd_bus_message_unref accepts.
        Text text{};
        if (call.kind == Kind::Import)
            text = takeText(call.textSize);
        waitForAnswer(send(call, &text).serial);
        sd_bus_message_unref(text.reply);
        return;
    }
    if (call.kind == Kind::Import) {
        const Text text = takeText(call.textSize);
        waitBeforeImport(text.size);
        send(call, &text);
        // The import message has its own copy of the bytes, so the loaded reply can go before the
        // import is answered.
        sd_bus_message_unref(text.reply);
        return;
    }
    waitBeforeSending(call);
    const uint64_t serial = send(call, nullptr).serial;
    if (waitsForAnswer(call.kind))
        waitForAnswer(serial);
}

void CallReplay::finish()
{
    waitUntil([&] { return m_pending.empty(); });
}

int CallReplay::onReply(sd_bus_message *reply, void *pending, sd_bus_error *)
{
    auto *answeredCall = static_cast<Pending *>(pending);
    answeredCall->replay->answered(*answeredCall, reply);
    return 0;
}

void CallReplay::answered(Pending &pending, sd_bus_message *reply)
{
    const RecordedCall &call = *pending.call;
    // A timeout arrives here as well: sd-bus then makes up an error reply of its own.
    if (sd_bus_message_is_method_error(reply, nullptr)) {
        const sd_bus_error *error = sd_bus_message_get_error(reply);
        die(call.method + ": " + (error && error->message ? error->message : "no reply"));
    }
    switch (call.kind) {
    case Kind::GroupOpen:
        check(sd_bus_message_read_basic(reply, 'i', &m_lastOpened), call.method);
        break;
    case Kind::ArticleText: {
        // The extra reference keeps the reply alive after this callback, because bytes points into
        // its memory. takeText() hands that reference on to its caller.
        Text text{sd_bus_message_ref(reply), nullptr, 0};
        check(sd_bus_message_read_array(reply, 'y', &text.bytes, &text.size), call.method);
        m_texts.push_back(text);
        m_unusedBytes += text.size;
        m_largestText = std::max(m_largestText, text.size);
        --m_loads;
        break;
    }
    case Kind::GroupName:
        --m_names;
        break;
    case Kind::Import:
        --m_imports;
        m_importBytes -= pending.importBytes;
        break;
    case Kind::GroupClose:
        --m_closes;
        break;
    default:
        break;
    }
    // Answers may come out of order, so an entry leaves only from the front. With 4, 5 and 6
    // pending, an answer to 5 just marks it; once 4 is answered, both go. pending may be destroyed
    // here and must not be used afterwards.
    pending.answered = true;
    while (!m_pending.empty() && m_pending.front().answered)
        m_pending.pop_front();
}

template<typename Ready>
void CallReplay::waitUntil(Ready ready)
{
    // The condition is tested again after each processing step, since onReply runs inside
    // sd_bus_process and changes the counters. Sleeping is right only when nothing was left to
    // process.
    while (!ready()) {
        const int processed = sd_bus_process(m_bus, nullptr);
        check(processed, "bus");
        if (processed == 0)
            check(sd_bus_wait(m_bus, UINT64_MAX), "bus");
    }
}

// Answers are taken off the front once they and all before them have come.
void CallReplay::waitForAnswer(uint64_t serial)
{
    // Serials rise from front to back, so a front entry with a higher serial proves that this call
    // and all before it are answered.
    waitUntil([&] { return m_pending.empty() || m_pending.front().serial > serial; });
}

void CallReplay::waitBeforeSending(const RecordedCall &call)
{
    switch (call.kind) {
    case Kind::GroupOpen:
        waitUntil([&] { return m_closes == 0; });
        break;
    case Kind::GroupName:
        // With 64 names unanswered one more still goes out: the awaited one plus 64 ahead of it.
        waitUntil([&] { return m_names <= ReplayBounds::NamesAhead; });
        break;
    case Kind::ArticleText:
        waitUntil([&] { return mayLoad(); });
        break;
    default:
        break;
    }
}

// At least one load is always in flight, so a text larger than the bound
// still comes.
bool CallReplay::mayLoad() const
{
    if (m_loads == 0)
        return true;
    // Reserves the largest size seen for each load in flight and for the new one. With 1000000
    // bytes unused, a largest text of 1000000 and 2 loads out, 4000000 fits into the 4194304; with
    // 3 loads out, 5000000 does not.
    return m_loads < ReplayBounds::LoadsInFlight
           && m_unusedBytes + m_largestText * size_t(m_loads + 1) <= ReplayBounds::TextBytes;
}

// The oldest loaded text of the import's size; a text of another size was
// loaded but not imported, and is dropped.
CallReplay::Text CallReplay::takeText(size_t size)
{
    // Waits only while a load is still out; with none left, no text can come any more. If texts of
    // 500 and 700 bytes are held and the import has 700, the first is dropped and the second
    // returned. The caller must unref the reply it gets.
    for (;;) {
        waitUntil([&] { return !m_texts.empty() || m_loads == 0; });
        if (m_texts.empty())
            die("NewsImport of " + std::to_string(size) + " bytes without a text loaded for it");
        const Text text = m_texts.front();
        m_texts.pop_front();
        m_unusedBytes -= text.size;
        if (text.size == size)
            return text;
        sd_bus_message_unref(text.reply);
    }
}

// A pair's imports are all answered before the next pair's first goes out;
// at least one import is always in flight, however large.
void CallReplay::waitBeforeImport(size_t size)
{
    // m_opens has moved on if a group was opened since the last import, which marks the start of a
    // new pair.
    if (m_imports > 0 && m_importsOpen != m_opens)
        waitUntil([&] { return m_imports == 0; });
    m_importsOpen = m_opens;
    waitUntil([&] {
        return m_imports == 0
               || (m_imports < ReplayBounds::ImportsInFlight && m_importBytes + size <= ReplayBounds::TextBytes);
    });
}

// Builds and queues one call without waiting. text may be null only for a call that has no article
// argument. The returned reference is good until answers are processed, so callers take the serial
// from it at once.
CallReplay::Pending &CallReplay::send(const RecordedCall &call, const Text *text)
{
    sd_bus_message *message = nullptr;
    check(sd_bus_message_new_method_call(m_bus, &message, m_owner.c_str(), Contract::ObjectPath.data(),
                                         Contract::Interface.data(), call.method.c_str()),
          call.method);
    // Keeps the daemon from starting a service just to answer this call.
    check(sd_bus_message_set_auto_start(message, 0), call.method);
    appendArguments(message, call, text);
    // The entry's address goes to onReply as its user data. That works because a deque leaves
    // references to its other elements valid when entries are added at the back or removed at the
    // front. The serial is this class's own count, starting at 1.
    Pending &pending = m_pending.emplace_back(Pending{this, &call, ++m_sent});
    check(sd_bus_call_async(m_bus, nullptr, message, &CallReplay::onReply, &pending, TimeoutUs), call.method);
    sd_bus_message_unref(message);
    // Counting after the send is early enough, since no answer is handled before the next
    // waitUntil().
    switch (call.kind) {
    case Kind::GroupOpen:
        ++m_opens;
        break;
    case Kind::GroupName:
        ++m_names;
        break;
    case Kind::ArticleText:
        ++m_loads;
        break;
    case Kind::Import:
        ++m_imports;
        pending.importBytes = text->size;
        m_importBytes += text->size;
        break;
    case Kind::GroupClose:
        ++m_closes;
        break;
    default:
        break;
    }
    return pending;
}

// Each recorded argument as its type in the contract; a handle mapped to
// the current run's, an article the text loaded for it.
void CallReplay::appendArguments(sd_bus_message *message, const RecordedCall &call, const Text *text)
{
    if (!call.contract)
        return;
    for (size_t i = 0; i < call.contract->inArguments.size(); ++i) {
        const Contract::Argument &argument = call.contract->inArguments[i];
        const std::string &recorded = call.arguments[i];
        int appended = 0;
        if (argument.name == QLatin1String("handle")) {
            const int32_t mapped = handle(recorded);
            appended = sd_bus_message_append_basic(message, 'i', &mapped);
        } else if (argument.type == QLatin1String("ay")) {
            appended = sd_bus_message_append_array(message, 'y', text->bytes, text->size);
        } else if (argument.type == QLatin1String("s")) {
            appended = sd_bus_message_append_basic(message, 's', recorded.c_str());
        } else if (argument.type == QLatin1String("b")) {
            // sd-bus takes a boolean from an int, so a bool's address must not be passed here.
            const int value = recorded == "1";
            appended = sd_bus_message_append_basic(message, 'b', &value);
        } else {
            const int32_t value = int32_t(std::strtol(recorded.c_str(), nullptr, 10));
            appended = sd_bus_message_append_basic(message, 'i', &value);
        }
        check(appended, call.method + " arguments");
    }
}

// The recorded run's handle stands for the handle its open gave; the first
// use after an open tells which that was. Every open waits for its handle.
int32_t CallReplay::handle(const std::string &recorded)
{
    const int32_t old = int32_t(std::strtol(recorded.c_str(), nullptr, 10));
    const auto found = m_handles.find(old);
    // An entry counts only while it matches the latest open. If recorded handle 7 was first opened
    // as 12 and a later open gives 13, the next use of 7 finds 12, differs from 13 and is mapped
    // anew.
    if (found != m_handles.end() && found->second == m_lastOpened)
        return found->second;
    m_handles[old] = m_lastOpened;
    return m_lastOpened;
}
