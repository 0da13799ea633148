#pragma once

#include "TessaroContract.h"

#include <cstddef>
#include <string>
#include <vector>

// One line of a call file that the stand-in recorded (TESSARO_STANDIN_RECORD):
// the method, then its arguments as recorded (numbers and flags as digits,
// texts as they came, an article as "<size>:<md5>").
struct RecordedCall
{
    enum class Kind { GroupCount, GroupName, GroupOpen, LowestNumber, HighestNumber, ArticleText, Import, GroupClose, Other };

    std::string method;
    std::vector<std::string> arguments;
    Kind kind = Kind::Other;
    // The method as the contract describes it; nullptr for a name it lacks.
    const TessaroContract::Method *contract = nullptr;
    // An import's article: its size in bytes, as recorded.
    size_t textSize = 0;
};

// Every call of the file, in its order; ends the program when it cannot be read.
std::vector<RecordedCall> readCalls(const char *path);

// Ends the bare client with a message on standard error and exit code 1.
[[noreturn]] void die(const std::string &text);
