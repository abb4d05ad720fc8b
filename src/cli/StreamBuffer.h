#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

namespace moorline {

// Turns the chunks of one stream into text as they arrive. A character split between two
// chunks is held back until its last byte has come and then given whole; bytes that are no
// UTF-8 read as U+FFFD. Every place that shows a stream while it runs decodes it here.
class StreamDecoder {
  public:
    // The text the chunk completes; empty while it holds only part of a character.
    QString decode(const QByteArray &chunk) { return m_decoder.decode(chunk); }
    // Forgets a character left unfinished (the stream starts again).
    void reset() { m_decoder.resetState(); }

  private:
    QStringDecoder m_decoder{QStringDecoder::Utf8};
};

// The text one stream of a run has printed so far, decoded as the chunks arrive.
class StreamBuffer {
  public:
    // Appends a chunk; gives the text it completes.
    QString append(const QByteArray &chunk);
    const QString &text() const { return m_text; }

  private:
    StreamDecoder m_decoder;
    QString m_text;
};

} // namespace moorline
