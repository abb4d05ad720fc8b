#include "json/JSONReaders.h"

#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace moorline {

QString shortestNumberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Plain digits over the range the tool prints that way, an exponent beyond it; the
    // shortest digits that read back as the same number either way.
    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

std::optional<QString> textValue(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::String:
        return value.stringValue();
    case JSONValue::Kind::Number:
        return shortestNumberText(value.numberValue());
    case JSONValue::Kind::Bool:
        return value.boolValue() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return std::nullopt;
    }
}

QString portText(const JSONValue &value)
{
    if (value.isNumber()) {
        const double number = value.numberValue();
        const double rounded = std::round(number);           // halves away from zero
        constexpr double int64Bound = 9223372036854775808.0; // 2^63
        if (number == rounded && rounded >= -int64Bound && rounded < int64Bound)
            return QString::number(static_cast<qint64>(rounded));
    }
    return textValue(value).value_or(QString());
}

std::optional<QString> firstText(const JSONObject &object, std::initializer_list<QStringView> keys)
{
    for (QStringView key : keys) {
        const auto it = object.constFind(key);
        if (it == object.constEnd())
            continue;
        if (auto text = textValue(JSONValue(it.value())))
            return text;
    }
    return std::nullopt;
}

} // namespace moorline
