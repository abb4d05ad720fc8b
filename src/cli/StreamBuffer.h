#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace moorline {

// The bytes one stream of a run has produced so far. Chunks are appended in the
// order they were read; a chunk is handed on as text only when it is valid UTF-8 by itself,
// but its bytes always stay, so a character split across chunks is whole at the end.
class StreamBuffer {
  public:
    // Appends a chunk; gives its text when the chunk alone is valid UTF-8.
    std::optional<QString> append(const QByteArray &chunk);
    const QByteArray &data() const { return m_data; }
    // Everything so far as text; empty when it is not valid UTF-8.
    QString text() const;

  private:
    QByteArray m_data;
};

} // namespace moorline
