// GruppePasst() on any group name, target name and source list, against
// a plain model of the matching rules; the copying pass's SourceIndex
// must give the same answer. Input: group, 0x1E, target, 0x1E,
// source patterns separated by commas.
#include "../FuzzInput.h"

#include "app/GruppePasst.h"
#include "app/SourceIndex.h"
#include "config/ConfigState.h"

#include <algorithm>

namespace {
// Lower-cases A to Z only, byte by byte.
QByteArray lowerAtoZ(QByteArray text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

QByteArray upperAtoZ(QByteArray text)
{
    for (char &c : text) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return text;
}

bool hits(const QByteArray &pattern, const QByteArray &g)
{
    if (pattern.endsWith('*')) {
        const QByteArray text = pattern.chopped(1);
        return !text.isEmpty() && g.left(text.size()) == text;
    }
    return g == pattern;
}

bool model(const QByteArray &group, const QByteArray &target, const QByteArrayList &patterns)
{
    const QByteArray g = lowerAtoZ(group);
    if (g == lowerAtoZ(target))
        return false;
    bool included = false;
    bool excluded = false;
    for (const QByteArray &pattern : patterns) {
        if (pattern.isEmpty())
            continue;
        if (pattern.front() == ';')
            excluded = excluded || hits(pattern.mid(1), g);
        else
            included = included || hits(pattern, g);
    }
    return included && !excluded;
}

bool passes(const QByteArray &group, const QByteArray &target, const QByteArrayList &patterns)
{
    resetConfigState();
    Ziele.push_back(Ziel{target, std::make_unique<SourceList>(patterns)});
    const bool answer = GruppePasst(group, 0);
    FUZZ_CHECK(SourceIndex(Ziele).targetsFedBy(group).contains(0) == answer);
    resetConfigState();
    return answer;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayList fields = splitFields(data, size, 3);
    const QByteArray &group = fields[0];
    const QByteArray &target = fields[1];
    const QByteArrayList patterns = fields[2].split(',');

    const bool answer = passes(group, target, patterns);
    FUZZ_CHECK(answer == model(group, target, patterns));
    // Neither the order of the patterns nor the case of the group's
    // letters changes the answer.
    QByteArrayList reversed = patterns;
    std::reverse(reversed.begin(), reversed.end());
    FUZZ_CHECK(passes(group, target, reversed) == answer);
    FUZZ_CHECK(passes(upperAtoZ(group), target, patterns) == answer);
    return 0;
}
