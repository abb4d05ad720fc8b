#include "cli/StreamBuffer.h"

namespace moorline {

QString StreamBuffer::append(const QByteArray &chunk)
{
    QString text = m_decoder.decode(chunk);
    m_text += text;
    return text;
}

} // namespace moorline
