// The Build History sheet from the Images tab, against the stand-in tool.
#include "state/window/ContainerViewModel.h"
#include "support/ModelFixture.h"
#include "support/TestSupport.h"
#include "ui/build/BuildHistorySheet.h"
#include "ui/images/ImagesView.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using test::await;

namespace {

class BuildHistorySheetTest : public test::ModelOverDemoState {
  protected:
    void build(const QByteArray &dockerfile, const QString &tag)
    {
        sim.setVariable("CONTAINER_SIM_BUILD_DELAY_MS", u"0"_s);
        QDir().mkpath(home.path() + u"/ctx"_s);
        QFile f(home.path() + u"/ctx/Dockerfile"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dockerfile);
        f.close();
        BuildRequest request;
        request.contextFolder = home.path() + u"/ctx"_s;
        request.tags = {tag};
        await(model.buildArea().build(request));
    }

    BuildHistorySheet *open()
    {
        view.findChild<QPushButton *>(u"buildHistory"_s)->click();
        BuildHistorySheet *sheet = view.buildHistorySheet();
        EXPECT_TRUE(sheet);
        if (sheet) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return model.console().runningCommands().isEmpty(); }, 30000));
        }
        return sheet;
    }

    ImagesView view{&model};
};

TEST_F(BuildHistorySheetTest, ListsBuildsWithTheSelectedLogAndDeletesThem)
{
    build("FROM alpine:3.20\nRUN echo first-build\n", u"one"_s);
    build("FROM alpine:3.20\nRUN exit 2\n", u"two"_s);
    BuildHistorySheet *sheet = open();
    ASSERT_TRUE(sheet);
    QTreeWidget *list = sheet->buildList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), u"Failed"_s);
    EXPECT_EQ(list->topLevelItem(0)->text(1), u"two"_s);
    EXPECT_EQ(list->topLevelItem(1)->text(0), u"Succeeded"_s);
    EXPECT_TRUE(sheet->logView()->toPlainText().contains(u"RUN exit 2"_s)) << "the newest is selected";
    list->clearSelection();
    list->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(sheet->logView()->toPlainText().contains(u"first-build"_s));
    EXPECT_TRUE(sheet->button(u"rebuild"_s)->isEnabled());

    sheet->button(u"delete"_s)->click();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(1), u"two"_s);
    sheet->button(u"deleteAll"_s)->click();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(sheet->noticeLine()->text(), u"No builds yet."_s);
    EXPECT_FALSE(sheet->button(u"deleteAll"_s)->isEnabled());
}

TEST_F(BuildHistorySheetTest, ShowsTheBuilderAndAsksBeforeDeletingARunningOne)
{
    build("FROM alpine:3.20\nRUN echo hi\n", u"one"_s); // the build starts the builder
    BuildHistorySheet *sheet = open();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->builderLine()->text().startsWith(u"running · 2 CPUs"_s))
        << sheet->builderLine()->text().toStdString();
    sheet->button(u"builderDelete"_s)->click();
    auto *question = sheet->findChild<QDialog *>();
    ASSERT_TRUE(question) << "a running builder is deleted only once the user agrees";
    EXPECT_TRUE(model.builderArea().status().exists);
    question->accept();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.builderArea().status().exists; }, 30000));
    EXPECT_EQ(sheet->builderLine()->text(), u"not running"_s);
}

} // namespace
