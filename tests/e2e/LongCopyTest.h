#pragma once

#include "E2eTest.h"
#include "LongCopy.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>

// A test on the long copy: the stand-in's store filled with it, trovale
// installed with its first INI file.
class LongCopyTest : public E2eTest
{
protected:
    void SetUp() override
    {
        E2eTest::SetUp();
        m_copy.fillByCopy(store());
        m_sourceTexts = m_copy.sourceTexts(store());
        installTrovale(m_copy.initialIni());
    }

    LongCopy m_copy;
    QHash<QByteArray, QByteArrayList> m_sourceTexts;
};
