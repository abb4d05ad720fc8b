#include "BuildShots.h"

#include "state/window/ContainerViewModel.h"
#include "ui/build/BuildForm.h"
#include "ui/build/BuildHistorySheet.h"
#include "ui/build/BuildSheet.h"
#include "ui/build/SecretsTable.h"
#include "ui/images/ImagesView.h"
#include "ui/window/ContentView.h"
#include "ui/window/MainWindow.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

QString writeContext(const QTemporaryDir &root, const QString &name, const QByteArray &dockerfile)
{
    const QString dir = root.filePath(name);
    QDir().mkpath(dir);
    QFile file(dir + u"/Dockerfile"_s);
    if (file.open(QIODevice::WriteOnly))
        file.write(dockerfile);
    return dir;
}

QPushButton *sheetButton(BuildSheet *sheet, const QString &name)
{
    return sheet->findChild<QPushButton *>(name, Qt::FindDirectChildrenOnly);
}

} // namespace

void saveBuildShots(MainWindow &window, const std::function<void(QWidget *, const QString &)> &save)
{
    QTemporaryDir root;
    BuildArea &builds = window.model()->buildArea();
    window.content()->tabs()->setCurrentIndex(window.content()->pageIndex<ImagesView>());
    auto *images = window.content()->page<ImagesView>();
    images->findChild<QPushButton *>(u"build"_s)->click();
    BuildSheet *sheet = images->buildSheet();
    if (!sheet)
        return;
    sheet->form()->setContextFolder(writeContext(
        root, u"web"_s,
        "ARG BASE=alpine:3.20\nFROM ${BASE} AS build\nARG VERSION=1.4.2\nRUN echo compiling $VERSION\n"
        "RUN echo linking\nRUN echo testing\nFROM build AS final\nCMD [\"/app\"]\n"));
    sheet->form()->tagsField()->setText(u"web, registry.example.com/acme/web:1.4"_s);
    sheet->form()->secretsTable()->addRow(u"npm_token"_s, false, u"NPM_TOKEN"_s);
    save(sheet, u"sheet-build"_s);

    // A running build, stopped after its picture. The secret's variable is the tool's to read.
    qputenv("NPM_TOKEN", "screenshot-only");
    qputenv("CONTAINER_SIM_BUILD_DELAY_MS", "300");
    sheetButton(sheet, u"build"_s)->click();
    (void)QTest::qWaitFor([&] { return builds.progress().steps().size() >= 5; }, 30000);
    save(sheet, u"sheet-build-running"_s);
    sheetButton(sheet, u"cancelBuild"_s)->click();
    (void)QTest::qWaitFor([&] { return !builds.isBuilding(); }, 30000);

    qputenv("CONTAINER_SIM_BUILD_DELAY_MS", "0");
    sheetButton(sheet, u"newBuild"_s)->click();
    sheet->form()->setContextFolder(writeContext(
        root, u"broken"_s,
        "FROM alpine:3.20\nRUN echo fetching sources\nRUN echo running tests && echo 2 failed && exit 2\n"));
    sheetButton(sheet, u"build"_s)->click();
    (void)QTest::qWaitFor([&] { return !builds.isBuilding(); }, 30000);
    save(sheet, u"sheet-build-failed"_s);

    // A build that succeeds, so the history shows each way a build ends.
    sheetButton(sheet, u"newBuild"_s)->click();
    sheet->form()->setContextFolder(root.filePath(u"web"_s));
    sheetButton(sheet, u"build"_s)->click();
    (void)QTest::qWaitFor([&] { return !builds.isBuilding(); }, 30000);
    qunsetenv("CONTAINER_SIM_BUILD_DELAY_MS");
    qunsetenv("NPM_TOKEN");
    sheet->close();

    images->findChild<QPushButton *>(u"buildHistory"_s)->click();
    if (BuildHistorySheet *history = images->buildHistorySheet()) {
        (void)QTest::qWaitFor([&] { return window.model()->builderArea().status().exists; }, 5000);
        save(history, u"sheet-build-history"_s);
        history->close();
    }
}

} // namespace moorline
