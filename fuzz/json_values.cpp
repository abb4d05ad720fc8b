// JSON decoding: any bytes decode to a value or to none, and a decoded value survives
// encoding and decoding again unchanged.
#include "FuzzSupport.h"
#include "json/JSONValue.h"
#include "json/PrettyPrint.h"

using namespace moorline;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    if (const std::optional<JSONValue> value = JSONValue::decode(input)) {
        const QByteArray encoded = value->encode();
        const std::optional<JSONValue> again = JSONValue::decode(encoded);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(*again == *value);
        FUZZ_CHECK(qHash(*again) == qHash(*value));
        (void)prettyJSON(*value);
    }
    (void)parseJSONDocument(input);
    if (const auto objects = parseJSONObjectArray(input)) {
        for (const JSONObject &object : *objects)
            (void)member(object, u"id");
    }
    return 0;
}
