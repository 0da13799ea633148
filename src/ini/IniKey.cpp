#include "ini/IniKey.h"

#include "platform/Text8.h"

// A key that would not be found again under its own name, or would break
// its line or the file's structure.
IniRefusal iniKeyRefusal(const QByteArray &key)
{
    if (key.isEmpty())
        return IniRefusal::Empty;
    if (key.contains('\0'))
        return IniRefusal::Nul;
    if (key.contains('\r') || key.contains('\n'))
        return IniRefusal::LineBreak;
    if (key.contains('='))
        return IniRefusal::EqualsSign;
    if (key.startsWith('['))
        return IniRefusal::LeadingBracket;
    if (key.startsWith(';'))
        return IniRefusal::LeadingSemicolon;
    if (key.trimmed() != key)
        return IniRefusal::OuterBlanks;
    return IniRefusal::None;
}

QString iniRefusalText(IniRefusal refusal)
{
    switch (refusal) {
    case IniRefusal::Empty:
        return QStringLiteral("ist leer");
    case IniRefusal::LineBreak:
        return QStringLiteral("enthält einen Zeilenumbruch");
    case IniRefusal::Nul:
        return QStringLiteral("enthält ein Nullzeichen");
    case IniRefusal::EqualsSign:
        return QStringLiteral("enthält ein Gleichheitszeichen");
    case IniRefusal::LeadingBracket:
        return QStringLiteral("beginnt mit einer eckigen Klammer");
    case IniRefusal::LeadingSemicolon:
        return QStringLiteral("beginnt mit einem Semikolon");
    case IniRefusal::OuterBlanks:
        return QStringLiteral("beginnt oder endet mit Leerraum");
    case IniRefusal::None:
        break;
    }
    return QString();
}

// Names that are equal without regard to letter case get the same form,
// by the program's one rule for that (undecodable names stay apart).
QByteArray foldedIniName(QByteArrayView name)
{
    return caseFoldKey(name);
}

IniKey IniKey::trimmed() const
{
    const QByteArray name = m_name.trimmed();
    return name.size() == m_name.size() ? *this : IniKey(name);
}

std::optional<qsizetype> IniKeySet::add(const IniKey &key)
{
    const std::optional<qsizetype> first = find(key);
    if (!first)
        m_firstByFolded.insert(key.folded(), m_size);
    ++m_size;
    return first;
}

std::optional<qsizetype> IniKeySet::find(const IniKey &key) const
{
    const auto found = m_firstByFolded.constFind(key.folded());
    return found == m_firstByFolded.cend() ? std::nullopt : std::optional<qsizetype>(*found);
}
