#pragma once

#include <QByteArray>
#include <QByteArrayList>

// Splits an mbox file into its messages. Every line that starts with
// "From " begins a message and is not part of it; the empty line that ends
// a message before the next one is dropped; in the body, ">From ",
// ">>From " ... lose one ">". The messages keep the file's line ends.
// Raises StandinError for a text that is no mbox: one that does not start
// with a "From " line, or holds an empty message.
QByteArrayList splitMbox(const QByteArray &text);
