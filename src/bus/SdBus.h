#pragma once

// libsystemd's sd-bus for the automation caller; only src/platform includes
// this header.

#include <QString>

#include <systemd/sd-bus.h>

#include <memory>

struct SdBusClose
{
    void operator()(sd_bus *bus) const { sd_bus_flush_close_unref(bus); }
};
struct SdBusMessageUnref
{
    void operator()(sd_bus_message *message) const { sd_bus_message_unref(message); }
};
struct SdBusSlotUnref
{
    void operator()(sd_bus_slot *slot) const { sd_bus_slot_unref(slot); }
};

using SdBusPtr = std::unique_ptr<sd_bus, SdBusClose>;
using SdBusMessagePtr = std::unique_ptr<sd_bus_message, SdBusMessageUnref>;
// Dropping the slot of a call under way cancels the call.
using SdBusSlotPtr = std::unique_ptr<sd_bus_slot, SdBusSlotUnref>;

// An error reply, or a failure that sd-bus itself names (a timeout, a lost
// connection), by its D-Bus error name.
class BusFailure
{
public:
    BusFailure() = default;
    // The failure that sd-bus reports as a negative errno.
    explicit BusFailure(int code) { sd_bus_error_set_errno(&m_error, code); }
    ~BusFailure() { sd_bus_error_free(&m_error); }
    BusFailure(const BusFailure &) = delete;
    BusFailure &operator=(const BusFailure &) = delete;

    sd_bus_error *get() { return &m_error; }
    const sd_bus_error *get() const { return &m_error; }

    QString name() const { return QString::fromUtf8(m_error.name); }
    QString message() const { return QString::fromUtf8(m_error.message); }

private:
    sd_bus_error m_error = SD_BUS_ERROR_NULL;
};
