#pragma once

#include "platform/Error.h"

#include <QtNumeric>

// 32-bit arithmetic that raises IntegerOverflow instead of wrapping.
inline qint32 checkedAdd(qint32 a, qint32 b)
{
    qint32 result;
    if (qAddOverflow(a, b, &result))
        throw IntegerOverflow();
    return result;
}

inline qint32 checkedSub(qint32 a, qint32 b)
{
    qint32 result;
    if (qSubOverflow(a, b, &result))
        throw IntegerOverflow();
    return result;
}
