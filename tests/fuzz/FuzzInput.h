#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Fuzz inputs carry several texts separated by the byte 0x1E (record
// separator), which means nothing to any of the parsers under test, so that
// seeds stay readable and every other byte, CR, LF and NUL included, can
// stand in a text.
inline constexpr char FieldSeparator = '\x1e';

// Exactly count fields: missing ones are empty, the last one takes the rest
// of the input, separators included.
inline QByteArrayList splitFields(const uint8_t *data, size_t size, int count)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArrayList fields;
    qsizetype from = 0;
    for (int i = 0; i < count - 1; ++i) {
        const qsizetype separator = input.indexOf(FieldSeparator, from);
        if (separator < 0) {
            fields.append(input.mid(from));
            from = input.size();
            continue;
        }
        fields.append(input.mid(from, separator - from));
        from = separator + 1;
    }
    fields.append(input.mid(from));
    return fields;
}

// A broken invariant is a finding like a crash: libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
