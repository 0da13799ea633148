/*
 * Turns a recorded call file into a list of calls ready for replay. readCalls passes each
 * non-empty line to parsed, which splits it at tabs, looks the method up in the contract and
 * derives the kind from that entry. A line that contradicts the contract ends the program through
 * die, so callers never get a partial list.
 */
#include "RecordedCalls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

namespace {
namespace Contract = TessaroContract;
using Kind = RecordedCall::Kind;

std::string_view view(QLatin1String text)
{
    return {text.data(), size_t(text.size())};
}

const Contract::Method *methodNamed(const std::string &name)
{
    const auto method = std::find_if(Contract::Methods.cbegin(), Contract::Methods.cend(),
                                     [&](const Contract::Method &m) { return view(m.name) == name; });
    return method == Contract::Methods.cend() ? nullptr : &*method;
}

Kind kindOf(const Contract::Method *method)
{
    // Matched by name rather than by address, since the pointer leads into Contract::Methods, not
    // to these constants. A null method falls through to Other.
    static const std::pair<const Contract::Method *, Kind> kinds[] = {
        {&Contract::NewsGrpCount, Kind::GroupCount},    {&Contract::NewsGrpName, Kind::GroupName},
        {&Contract::NewsGrpOpen, Kind::GroupOpen},      {&Contract::NewsArtNoMin, Kind::LowestNumber},
        {&Contract::NewsArtNoMax, Kind::HighestNumber}, {&Contract::NewsArtText, Kind::ArticleText},
        {&Contract::NewsImport, Kind::Import},          {&Contract::NewsGrpClose, Kind::GroupClose},
    };
    for (const auto &[known, kind] : kinds)
        if (method && known->name == method->name)
            return kind;
    return Kind::Other;
}

RecordedCall parsed(const std::string &line)
{
    std::istringstream fields(line);
    RecordedCall call;
    std::getline(fields, call.method, '\t');
    // An empty field between two tabs still counts as an argument.
    for (std::string field; std::getline(fields, field, '\t');)
        call.arguments.push_back(field);
    call.contract = methodNamed(call.method);
    call.kind = kindOf(call.contract);
    // Names the contract lacks skip this check and stay Kind::Other with their arguments
    // unchecked.
    if (call.contract && call.arguments.size() != call.contract->inArguments.size())
        die("recorded call with other arguments than " + call.method + " takes: " + line);
    // strtoull stops at the colon, so "2048:<md5>" gives 2048.
    if (call.kind == Kind::Import)
        call.textSize = std::strtoull(call.arguments.front().c_str(), nullptr, 10);
    return call;
}
} // namespace

void die(const std::string &text)
{
    std::fprintf(stderr, "bench_bare: %s\n", text.c_str());
    std::exit(1);
}

std::vector<RecordedCall> readCalls(const char *path)
{
    std::ifstream file(path);
    if (!file)
        die(std::string("cannot read ") + path);
    std::vector<RecordedCall> calls;
    for (std::string line; std::getline(file, line);)
        if (!line.empty())
            calls.push_back(parsed(line));
    return calls;
}
