// What the build sheet reads from a Dockerfile (ARG defaults, FROM … AS stages), the tags the
// tool normalises or refuses, and the requests refused before anything runs.
#include "state/build/BuildRequestCheck.h"
#include "state/build/DockerfileOutline.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

TEST(DockerfileOutline, ArgumentsWithDefaultsAndNamedStages)
{
    const DockerfileOutline outline =
        readDockerfileOutline(u"# syntax=docker/dockerfile:1\n"
                              "ARG BASE=alpine:3.20\n"
                              "FROM --platform=$BUILDPLATFORM ${BASE} AS build\n"
                              "arg VERSION=\"1.2 beta\" DEBUG\n"
                              "RUN echo \\\n"
                              "  ARG NOT_AN_ARG=1\n"
                              "# ARG COMMENTED=1\n"
                              "ARG VERSION=2\n"
                              "ARG 9BAD=x EMPTY=\n"
                              "\n"
                              "from build as test\r\n"
                              "FROM scratch\n"
                              "FROM alpine AS\n"_s);
    const QList<DockerfileArgument> expected{{u"BASE"_s, u"alpine:3.20"_s, true},
                                             {u"VERSION"_s, u"1.2 beta"_s, true},
                                             {u"DEBUG"_s, {}, false},
                                             {u"EMPTY"_s, {}, true}};
    EXPECT_EQ(outline.arguments, expected) << "each once, the first default kept";
    EXPECT_EQ(outline.stages, (QStringList{u"build"_s, u"test"_s}));
    EXPECT_TRUE(readDockerfileOutline(u"\\\n\"\n   \nARG"_s).arguments.isEmpty());
}

TEST(DockerfileOutline, TagsAsTheToolNormalisesThem)
{
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {u"web"_s, u"web:latest"_s},
        {u"web:1.0"_s, u"web:1.0"_s},
        {u"ghcr.io/owner/app"_s, u"ghcr.io/owner/app:latest"_s},
        {u"localhost:5000/app:dev"_s, u"localhost:5000/app:dev"_s},
        {u"a/b/c_d-e.f:V_1"_s, u"a/b/c_d-e.f:V_1"_s},
        {u"Web"_s, std::nullopt},
        {u"web:"_s, std::nullopt},
        {u"web app"_s, std::nullopt},
        {u"-web"_s, std::nullopt},
        {u"web//x"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"web:-1"_s, std::nullopt},
    };
    for (const auto &[text, normalized] : cases)
        EXPECT_EQ(normalizedBuildTag(text), normalized) << text.toStdString();
}

class BuildRequestChecks : public ::testing::Test {
  protected:
    QString folder(const QString &name, const QString &file, qint64 size)
    {
        const QString dir = home.path() + u'/' + name;
        QDir().mkpath(dir);
        if (!file.isEmpty()) {
            QFile f(dir + u'/' + file);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(size, '\n').replace(0, 12, "FROM alpine\n"));
        }
        return dir;
    }
    test::TempHome home;
};

TEST_F(BuildRequestChecks, RefusesWhatTheToolWouldRefuse)
{
    const QString good = folder(u"good"_s, u"Containerfile"_s, 100);
    EXPECT_EQ(locateDockerfile(good), good + u"/Containerfile"_s);
    folder(u"good"_s, u"Dockerfile"_s, 100);
    EXPECT_EQ(locateDockerfile(good), good + u"/Dockerfile"_s) << "Dockerfile before Containerfile";

    const auto problem = [&](const std::function<void(BuildRequest &)> &change) {
        BuildRequest request;
        request.contextFolder = good;
        request.tags = {u"web"_s};
        change(request);
        return buildRequestProblem(request);
    };
    EXPECT_EQ(problem([](BuildRequest &) {}), QString());
    EXPECT_EQ(problem([&](BuildRequest &r) {
                  r.dockerfile = folder(u"big"_s, u"Dockerfile"_s, 16383) + u"/Dockerfile"_s;
              }),
              QString());
    const QList<std::pair<std::function<void(BuildRequest &)>, QString>> refused{
        {[](BuildRequest &r) { r.contextFolder.clear(); }, u"Choose the context folder."_s},
        {[&](BuildRequest &r) { r.contextFolder = home.path() + u"/gone"_s; }, u"does not exist"_s},
        {[&](BuildRequest &r) { r.contextFolder = folder(u"empty"_s, {}, 0); },
         u"no Dockerfile or Containerfile"_s},
        {[&](BuildRequest &r) { r.dockerfile = good + u"/Other"_s; }, u"does not exist"_s},
        {[&](BuildRequest &r) { r.dockerfile = folder(u"big"_s, u"Dockerfile"_s, 16384) + u"/Dockerfile"_s; },
         u"16384 bytes"_s},
        {[](BuildRequest &r) { r.tags.append(u"Bad Tag"_s); }, u"\u201cBad Tag\u201d is not a valid tag"_s},
        {[](BuildRequest &r) {
             r.secrets = {{u"a=b"_s, u"VAR"_s, {}}};
         },
         u"cannot contain"_s},
        {[](BuildRequest &r) {
             r.secrets = {{u"a"_s, {}, u"/x,env=HOME"_s}};
         },
         u"cannot contain"_s},
        {[](BuildRequest &r) {
             r.secrets = {{u"a"_s, {}, {}}};
         },
         u"needs an environment variable or a file"_s},
        {[](BuildRequest &r) { r.buildArguments = {u"=1"_s}; }, u"build argument needs a name"_s},
        {[](BuildRequest &r) { r.labels = {u" =x"_s}; }, u"label needs a key"_s},
    };
    for (const auto &[change, text] : refused)
        EXPECT_TRUE(problem(change).contains(text)) << problem(change).toStdString();
}

} // namespace
