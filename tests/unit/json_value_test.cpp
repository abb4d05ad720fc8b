#include "support/TestSupport.h"
#include "json/JSONReaders.h"
#include "json/JSONValue.h"
#include "json/PrettyPrint.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

JSONValue parse(const char *json)
{
    auto value = JSONValue::decode(QByteArrayView(json));
    EXPECT_TRUE(value.has_value()) << json;
    return value.value_or(JSONValue());
}

} // namespace

TEST(JSONValue, DecodesEveryCase)
{
    EXPECT_EQ(parse("null").kind(), JSONValue::Kind::Null);
    EXPECT_EQ(parse("{\"a\":1}").kind(), JSONValue::Kind::Object);
    EXPECT_EQ(parse("[1]").kind(), JSONValue::Kind::Array);
    EXPECT_EQ(parse("\"x\"").kind(), JSONValue::Kind::String);
    EXPECT_EQ(parse(" 5 ").kind(), JSONValue::Kind::Number);
    EXPECT_EQ(parse("true").kind(), JSONValue::Kind::Bool);
    EXPECT_FALSE(JSONValue::decode("1 2"));
    EXPECT_FALSE(JSONValue::decode(""));
    EXPECT_FALSE(JSONValue::decode("[1"));
}

TEST(JSONValue, EqualityAndHashing)
{
    EXPECT_EQ(parse("1"), parse("1.0"));
    EXPECT_EQ(parse("0"), parse("-0.0"));
    EXPECT_EQ(qHash(parse("0")), qHash(parse("-0.0")));
    EXPECT_EQ(parse("{\"b\":[1,\"x\"],\"a\":null}"), parse("{\"a\":null,\"b\":[1.0,\"x\"]}"));
    EXPECT_NE(parse("1"), parse("true"));
    EXPECT_NE(parse("\"1\""), parse("1"));
    EXPECT_NE(parse("[1,2]"), parse("[2,1]"));

    QSet<JSONValue> set{parse("{\"a\":1}"), parse("{\"a\":1.0}"), parse("[]"), JSONValue()};
    EXPECT_EQ(set.size(), 3);
}

TEST(JSONValue, EncodesAndDecodesBack)
{
    for (const char *json : {"null", "true", "\"a\\/b\"", "12.5", "[1,{\"k\":[false,null]}]"}) {
        const JSONValue value = parse(json);
        EXPECT_EQ(JSONValue::decode(value.encode()), value) << json;
    }
    EXPECT_EQ(JSONValue().encode(), "null");
    EXPECT_EQ(JSONValue::string(QStringLiteral("a/b")).encode(), "\"a/b\"");
}

TEST(JSONObjectArray, KeepsOnlyObjectsInOrder)
{
    const auto objects = parseJSONObjectArray("[1, {\"a\": true}, \"x\", null, {\"b\": 2}]");
    ASSERT_TRUE(objects);
    ASSERT_EQ(objects->size(), 2);
    EXPECT_EQ(member(objects->at(0), u"a"), JSONValue::boolean(true));
    EXPECT_TRUE(objects->at(1).contains(u"b"));

    EXPECT_EQ(parseJSONObjectArray("  []\n")->size(), 0);
    for (const char *text : {"{\"a\": 1}", "", "5", "[1] x", "not json", "[{\"a\":1},]"})
        EXPECT_FALSE(parseJSONObjectArray(text)) << text;
}

TEST(TextValue, FormsOfEachCase)
{
    struct Case {
        const char *json;
        std::optional<QString> text;
        QString port;
    };
    const Case cases[] = {
        {"5", QStringLiteral("5.0"), QStringLiteral("5")},
        {"8080", QStringLiteral("8080.0"), QStringLiteral("8080")},
        {"5.5", QStringLiteral("5.5"), QStringLiteral("5.5")},
        {"-3", QStringLiteral("-3.0"), QStringLiteral("-3")},
        {"0.1", QStringLiteral("0.1"), QStringLiteral("0.1")},
        {"1e21", QStringLiteral("1e+21"), QStringLiteral("1e+21")},
        // Plain digits from 1e-4 up to below 1e16, as the tool prints them; beyond, an exponent.
        {"1e5", QStringLiteral("100000.0"), QStringLiteral("100000")},
        {"1e-4", QStringLiteral("0.0001"), QStringLiteral("0.0001")},
        {"1e16", QStringLiteral("1e+16"), QStringLiteral("10000000000000000")},
        {"\"\"", QString(), QString()},
        {"\"web\"", QStringLiteral("web"), QStringLiteral("web")},
        {"true", QStringLiteral("true"), QStringLiteral("true")},
        {"false", QStringLiteral("false"), QStringLiteral("false")},
        {"null", std::nullopt, QString()},
        {"[]", std::nullopt, QString()},
        {"{}", std::nullopt, QString()},
    };
    for (const Case &c : cases) {
        const JSONValue value = parse(c.json);
        EXPECT_EQ(textValue(value), c.text) << c.json;
        EXPECT_EQ(portText(value), c.port) << c.json;
    }
    // An empty string is a text, not none.
    EXPECT_TRUE(textValue(parse("\"\"")).has_value());
}

TEST(FirstText, TriesKeysInOrder)
{
    const JSONObject nullName = parse("{\"name\": null, \"id\": 7}").objectValue();
    EXPECT_EQ(firstText(nullName, {u"name", u"id"}), QStringLiteral("7.0"));

    const JSONObject emptyName = parse("{\"name\": \"\", \"id\": \"abc\"}").objectValue();
    EXPECT_EQ(firstText(emptyName, {u"name", u"id"}), QString());

    const JSONObject nested = parse("{\"Name\": {\"x\": 1}, \"names\": [\"a\"]}").objectValue();
    EXPECT_EQ(firstText(nested, {u"name", u"Name", u"names"}), std::nullopt);
    EXPECT_EQ(firstText(nested, {u"NAMES"}), std::nullopt);
}

TEST(PrettyPrinting, OutputForDisplay)
{
    EXPECT_EQ(prettyPrintedOutput(QStringLiteral("ok\n")), QStringLiteral("ok\n"));
    EXPECT_EQ(prettyPrintedOutput(QStringLiteral("[not json")), QStringLiteral("[not json"));
    EXPECT_EQ(prettyPrintedOutput(QStringLiteral("\n\nplain\n\n")), QStringLiteral("\n\nplain\n\n"));

    const QString pretty = prettyPrintedOutput(QStringLiteral("  {\"b\":1,\"a\":{\"c\":[true]}}\n"));
    EXPECT_TRUE(pretty.startsWith(u'{'));
    EXPECT_LT(pretty.indexOf(u"\"a\""), pretty.indexOf(u"\"b\""));
    EXPECT_GT(pretty.count(u'\n'), 3);
    EXPECT_EQ(JSONValue::decode(pretty.toUtf8()), parse("{\"a\":{\"c\":[true]},\"b\":1}"));
}

TEST(PrettyPrinting, InspectorJSON)
{
    const JSONValue object = parse("{\"z\":1,\"a\":\"x\\/y\"}");
    const QString pretty = prettyJSON(object);
    EXPECT_LT(pretty.indexOf(u"\"a\""), pretty.indexOf(u"\"z\""));
    EXPECT_EQ(JSONValue::decode(pretty.toUtf8()), object);
    EXPECT_EQ(prettyJSON(JSONValue::object({})), QStringLiteral("{}"));
}

TEST(PrettyPrinting, EmptyArraysAndObjectsStayOnOneLine)
{
    // Brackets inside strings are text, whatever blanks they hold.
    const JSONValue record =
        parse(R"({"mounts":[],"labels":{},"nested":[{},[]],"text":"[ ] { }","ports":[1]})");
    const QString pretty = prettyJSON(record);
    EXPECT_TRUE(pretty.contains(u"\"mounts\": [],"_s)) << pretty.toStdString();
    EXPECT_TRUE(pretty.contains(u"\"labels\": {},"_s)) << pretty.toStdString();
    EXPECT_TRUE(pretty.contains(u"{},\n        []\n"_s)) << pretty.toStdString();
    EXPECT_TRUE(pretty.contains(u"\"text\": \"[ ] { }\""_s)) << pretty.toStdString();
    EXPECT_TRUE(pretty.contains(u"\"ports\": [\n        1\n    ]"_s)) << pretty.toStdString();
    EXPECT_EQ(JSONValue::decode(pretty.toUtf8()), record);
    EXPECT_EQ(prettyPrintedOutput(pretty), pretty); // laid out once is laid out
    // The console's output and the list run's display text are laid out the same way.
    EXPECT_EQ(prettyPrintedOutput(u"[]\n"_s), u"[]"_s);
    EXPECT_EQ(prettyPrintedOutput(u"[{\"a\":[]}]"_s), u"[\n    {\n        \"a\": []\n    }\n]"_s);
}
