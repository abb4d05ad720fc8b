#pragma once
// Shared pieces of the fuzz targets: each target feeds one reader of outside input with
// arbitrary bytes and checks what must hold for every input.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A property that must hold for every input; a failure is reported as a crash.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace moorline::fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input cut at every NUL byte, for targets that take several texts.
inline QList<QByteArray> parts(const uint8_t *data, size_t size)
{
    return bytes(data, size).split('\0');
}

} // namespace moorline::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
