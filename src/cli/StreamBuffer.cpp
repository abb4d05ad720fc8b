#include "cli/StreamBuffer.h"

#include "cli/ProcessLauncher.h"

namespace moorline {

std::optional<QString> StreamBuffer::append(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return std::nullopt;
    m_data.append(chunk);
    return decodeUtf8Strict(chunk);
}

QString StreamBuffer::text() const
{
    return decodeUtf8Strict(m_data).value_or(QString());
}

} // namespace moorline
