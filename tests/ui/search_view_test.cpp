// The Image Search tab over a fake tool and a loopback server playing the search API.
#include "models/ResourceTableModel.h"
#include "models/ResourceTableModels.h"
#include "state/window/ContainerViewModel.h"
#include "support/FakeTools.h"
#include "support/LoopbackHttpServer.h"
#include "support/ModelFixture.h"
#include "support/WidgetTestSupport.h"
#include "ui/images/SearchView.h"
#include "ui/widgets/ResourceTable.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

Endpoints againstLoopback(const test::LoopbackHttpServer &hub)
{
    Endpoints endpoints;
    endpoints.dockerHubSearchHost = hub.hostAndPort();
    endpoints.scheme = u"http"_s;
    return endpoints;
}

// The search API's stand-in, there before the model that is pointed at it.
struct SearchHub {
    test::LoopbackHttpServer hub;
};

class SearchViewTest : protected SearchHub, public test::ModelOverFakeTool {
  protected:
    SearchViewTest() : ModelOverFakeTool(againstLoopback(hub)) {}
    void SetUp() override
    {
        hub.setRoute(
            u"/v2/search/repositories/?query=nginx"_s,
            test::HttpResponse{200,
                               R"({"results":[{"repo_name":"nginx","star_count":20000,"is_official":true,
                                                         "pull_count":1234567890,"short_description":"Official build"},
                                                        {"repo_name":"bitnami/nginx","pull_count":7}]})",
                               {}});
    }
    void TearDown() override
    {
        // Pulls and reloads the test started finish before it ends.
        EXPECT_TRUE(test::waitUntilQuiet([&] { return model.toolActivity().activeRuns() == 0; }));
    }
    bool shown(QWidget *widget) { return widget->isVisibleTo(&view); }
    QStringList toolCalls() { return tool->calls(); }

    SearchView view{&model};
};

TEST_F(SearchViewTest, PlaceholdersAndTheCustomHostFieldFollowTheRegistry)
{
    const struct {
        int index;
        const char16_t *placeholder;
        bool hostField;
    } cases[] = {
        {0, u"imagename or owner/image:tag", false},
        {1, u"owner/image:tag", false},
        {2, u"owner/image:tag", false},
        {3, u"owner/image:tag", false},
        {4, u"image:tag", true},
    };
    QStringList names;
    for (int i = 0; i < view.registryPicker()->count(); ++i)
        names.append(view.registryPicker()->itemText(i));
    EXPECT_EQ(names, (QStringList{u"Docker Hub"_s, u"GitHub (GHCR)"_s, u"Quay"_s, u"GitLab"_s,
                                  u"Custom Registry"_s}));
    for (const auto &c : cases) {
        view.registryPicker()->setCurrentIndex(c.index);
        EXPECT_EQ(view.queryField()->placeholderText(), QString::fromUtf16(c.placeholder)) << c.index;
        EXPECT_EQ(shown(view.hostField()), c.hostField) << c.index;
    }
    // The host survives a change of registry.
    view.registryPicker()->setCurrentIndex(4);
    view.hostField()->setText(u"registry.local:5000"_s);
    view.registryPicker()->setCurrentIndex(0);
    view.registryPicker()->setCurrentIndex(4);
    EXPECT_EQ(view.hostField()->text(), u"registry.local:5000"_s);
    EXPECT_EQ(model.imageSearchArea().customRegistryHost(), u"registry.local:5000"_s);
}

TEST_F(SearchViewTest, ReturnSearchesAndPullPrefersTheSelectedResult)
{
    QTest::keyClicks(view.queryField(), u"nginx"_s);
    QSignalSpy results(&model.imageSearchArea(), &ImageSearchArea::dockerHubResultsChanged);
    QTest::keyClick(view.queryField(), Qt::Key_Return);
    ASSERT_TRUE(results.wait(5000));
    QAbstractItemModel *rows = view.results()->view()->model();
    ASSERT_EQ(rows->rowCount(), 2);
    QStringList headers;
    for (int column = 0; column < rows->columnCount(); ++column)
        headers.append(rows->headerData(column, Qt::Horizontal).toString());
    EXPECT_EQ(headers, (QStringList{u"Image"_s, u"Description"_s, u"Stars"_s, u"Pulls"_s, u"Official"_s}));
    // Official images by the name users type; counts in groups of three digits.
    const auto cell = [rows](int row, int column) { return rows->index(row, column).data().toString(); };
    EXPECT_EQ((QStringList{cell(0, 0), cell(0, 1), cell(0, 2), cell(0, 3), cell(0, 4)}),
              (QStringList{u"nginx"_s, u"Official build"_s, u"20,000"_s, u"1,234,567,890"_s, u"Yes"_s}));
    EXPECT_EQ((QStringList{cell(1, 0), cell(1, 1), cell(1, 2), cell(1, 3), cell(1, 4)}),
              (QStringList{u"bitnami/nginx"_s, QString(), u"0"_s, u"7"_s, u"No"_s}));
    EXPECT_EQ(rows->index(0, 3).data(ResourceTableModelCore::SortRole).toLongLong(), 1234567890);
    // Grouped also where the locale leaves the groups out by default (C, POSIX).
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    SearchResultsTableModel inC;
    inC.setResults(model.imageSearchArea().dockerHubResults());
    QLocale::setDefault(before);
    EXPECT_EQ(inC.index(0, 3).data().toString(), u"1,234,567,890"_s);

    auto *pullSelected = view.findChild<QPushButton *>(u"pullSelected"_s);
    EXPECT_FALSE(pullSelected->isEnabled());
    view.results()->selectId(u"bitnami/nginx"_s);
    EXPECT_TRUE(pullSelected->isEnabled());
    view.findChild<QPushButton *>(u"pull"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toolCalls().filter(u"image pull"_s).isEmpty(); }, 5000));
    EXPECT_TRUE(toolCalls().filter(u"image pull"_s).first().endsWith(u"bitnami/nginx"_s))
        << toolCalls().join(u" | ").toStdString();

    // Without a selection "Pull" pulls the typed query.
    view.results()->view()->clearSelection();
    view.findChild<QPushButton *>(u"pull"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return toolCalls().filter(u"image pull"_s).size() == 2; }, 5000));
    EXPECT_TRUE(toolCalls().filter(u"image pull"_s).last().endsWith(u"library/nginx"_s))
        << toolCalls().join(u" | ").toStdString();
}

// The Search view on screen, for picking rows with the mouse.
class SearchViewShown : public SearchViewTest {
  protected:
    void SetUp() override
    {
        SearchViewTest::SetUp();
        hub.setRoute(u"/v2/search/repositories/?query=busy"_s, test::HttpResponse{429, "slow down", {}});
        view.resize(1180, 700);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // Types the query and presses "Search"; waits until the search has changed what it changes.
    void search(const QString &query, const char *changes)
    {
        QSignalSpy changed(&model.imageSearchArea(), changes);
        view.queryField()->setText(query);
        view.findChild<QPushButton *>(u"search"_s)->click();
        ASSERT_TRUE(changed.wait(5000)) << query.toStdString();
    }
    // Clicks the result row of this id, as the user does.
    void pick(const QString &id)
    {
        QTableView *table = view.results()->view();
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex index = table->model()->index(row, 0);
            if (index.data().toString() == id) {
                QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
                return;
            }
        }
        ADD_FAILURE() << "no result " << id.toStdString();
    }
    // Presses "Pull" and gives the reference the tool was asked to pull.
    QString pull()
    {
        const qsizetype before = toolCalls().filter(u"image pull"_s).size();
        view.findChild<QPushButton *>(u"pull"_s)->click();
        if (!QTest::qWaitFor([&] { return toolCalls().filter(u"image pull"_s).size() > before; }, 5000))
            return u"(nothing pulled)"_s;
        return toolCalls().filter(u"image pull"_s).last().section(u' ', 2);
    }
};

TEST_F(SearchViewShown, PullTakesARowOnlyWhenItWasPickedAfterTheLastSearch)
{
    const QString dockerHub = Endpoints{}.dockerHubRegistry;
    hub.setRoute(u"/v2/search/repositories/?query=web"_s,
                 test::HttpResponse{200,
                                    R"({"results":[{"repo_name":"bitnami/nginx"},
                                                   {"repo_name":"nginxinc/nginx-unprivileged"}]})",
                                    {}});
    // A row picked, then another search after which that row is still there and selected.
    const struct {
        const char *name;
        const char16_t *query;
        const char *changes;
    } searches[] = {
        {"new results holding the row", u"web", SIGNAL(dockerHubResultsChanged())},
        {"a search that failed", u"busy", SIGNAL(dockerHubErrorChanged())},
    };
    for (const auto &c : searches) {
        SCOPED_TRACE(c.name);
        search(u"nginx"_s, SIGNAL(dockerHubResultsChanged()));
        pick(u"bitnami/nginx"_s);
        const QString query = QString::fromUtf16(c.query);
        search(query, c.changes);
        ASSERT_EQ(view.selectedResult(), u"bitnami/nginx"_s);
        EXPECT_EQ(pull(), dockerHub + u"/library/"_s + query);
        // The typed reference's pull ends by clearing the results.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return model.imageSearchArea().dockerHubResults().isEmpty(); }, 5000));
    }

    // Picked after the search, also by a click on the row that is selected already.
    search(u"nginx"_s, SIGNAL(dockerHubResultsChanged()));
    pick(u"bitnami/nginx"_s);
    EXPECT_EQ(pull(), dockerHub + u"/bitnami/nginx"_s);
    search(u"web"_s, SIGNAL(dockerHubResultsChanged()));
    pick(u"bitnami/nginx"_s);
    EXPECT_EQ(pull(), dockerHub + u"/bitnami/nginx"_s);
}

// "Searching…" while the request is out; the picked row's tags to choose from, any tag typed;
// the button of a pull that runs is disabled until it ends.
TEST_F(SearchViewShown, SearchingSignTagsAndPullButtonsWhileTheirPullRuns)
{
    auto *info = view.findChild<QLabel *>(u"searchInfo"_s);
    auto *pullSelected = view.findChild<QPushButton *>(u"pullSelected"_s);
    auto *pullButton = view.findChild<QPushButton *>(u"pull"_s);
    QSignalSpy results(&model.imageSearchArea(), &ImageSearchArea::dockerHubResultsChanged);
    view.queryField()->setText(u"nginx"_s);
    view.findChild<QPushButton *>(u"search"_s)->click();
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->text(), u"Searching\u2026"_s);
    ASSERT_TRUE(results.wait(5000));
    EXPECT_FALSE(info->isVisible());

    hub.setRoute(u"/v2/repositories/bitnami/nginx/tags?page_size=100&ordering=last_updated"_s,
                 test::HttpResponse{200, R"({"results":[{"name":"1.27"},{"name":"1.26"}]})", {}});
    pick(u"bitnami/nginx"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.tagPicker()->count() == 2; }, 5000));
    EXPECT_EQ(view.tagPicker()->itemText(0), u"1.27"_s);
    EXPECT_EQ(view.tagPicker()->currentText(), QString()); // "latest" until one is chosen
    view.tagPicker()->setCurrentIndex(1);
    pullSelected->click();
    // The pull of bitnami/nginx:1.26 runs: its buttons wait, another tag's does not.
    EXPECT_FALSE(pullSelected->isEnabled());
    EXPECT_FALSE(pullButton->isEnabled()); // the row was picked: "Pull" would pull the same
    view.tagPicker()->setEditText(u"1.25-alpine"_s);
    EXPECT_TRUE(pullSelected->isEnabled());
    view.tagPicker()->setEditText(u"1.26"_s);
    EXPECT_FALSE(pullSelected->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.imageArea().isPullingImage(); }, 5000));
    EXPECT_TRUE(pullSelected->isEnabled());
    EXPECT_TRUE(pullButton->isEnabled());
    EXPECT_EQ(toolCalls().filter(u"image pull"_s), QStringList{u"image pull docker.io/bitnami/nginx:1.26"_s});

    // A typed tag is pulled as typed; one that cannot be a tag is refused on the information line.
    view.tagPicker()->setEditText(u"1.25-alpine"_s);
    EXPECT_EQ(pull(), u"docker.io/bitnami/nginx:1.25-alpine"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.imageArea().isPullingImage(); }, 5000));
    view.tagPicker()->setEditText(u"not a tag"_s);
    pullSelected->click();
    EXPECT_TRUE(info->isVisible());
    EXPECT_TRUE(info->text().contains(u"is not a tag"_s)) << info->text().toStdString();
    EXPECT_EQ(toolCalls().filter(u"image pull"_s).size(), 2);
}

TEST_F(SearchViewShown, ChangingTheRegistryClearsTheRowsAndTheError)
{
    auto *error = view.findChild<QLabel *>(u"searchError"_s);
    search(u"nginx"_s, SIGNAL(dockerHubResultsChanged()));
    search(u"busy"_s, SIGNAL(dockerHubErrorChanged()));
    ASSERT_TRUE(error->isVisible());
    ASSERT_EQ(view.results()->view()->model()->rowCount(), 2);
    pick(u"bitnami/nginx"_s);

    view.registryPicker()->setCurrentIndex(4); // "Custom Registry"
    EXPECT_EQ(view.results()->view()->model()->rowCount(), 0);
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(model.imageSearchArea().dockerHubError(), QString());
    // What the field says is pulled from the typed host, not the Docker Hub row picked before.
    view.hostField()->setText(u"registry.local:5000"_s);
    view.queryField()->setText(u"team/app:1.0"_s);
    EXPECT_EQ(pull(), u"registry.local:5000/team/app:1.0"_s);
}

TEST_F(SearchViewTest, ErrorAndInfoLinesShowOnlyWithText)
{
    auto *error = view.findChild<QLabel *>(u"searchError"_s);
    auto *info = view.findChild<QLabel *>(u"searchInfo"_s);
    EXPECT_FALSE(shown(error));
    EXPECT_FALSE(shown(info));
    // A typed reference is not searched: the information line says so.
    view.queryField()->setText(u"nginx:1.25"_s);
    view.findChild<QPushButton *>(u"search"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(info); }, 5000));
    EXPECT_FALSE(info->text().isEmpty());
    EXPECT_FALSE(shown(error));
    // An answer the search cannot read shows in red.
    hub.setRoute(u"/v2/search/repositories/?query=broken"_s, test::HttpResponse{200, "<html>", {}});
    view.queryField()->setText(u"broken"_s);
    view.findChild<QPushButton *>(u"search"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(error); }, 5000));
    EXPECT_TRUE(error->text().contains(u"<html>"_s)) << error->text().toStdString();
}

// A loopback port nothing listens on any more: the search gets no answer at all.
Endpoints againstNobody()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    Endpoints endpoints;
    endpoints.dockerHubSearchHost = u"127.0.0.1:%1"_s.arg(probe.serverPort());
    endpoints.scheme = u"http"_s;
    return endpoints;
}

class SearchWithoutConnection : public test::ModelOverFakeTool {
  protected:
    SearchWithoutConnection() : ModelOverFakeTool(againstNobody()) {}

    SearchView view{&model};
};

TEST_F(SearchWithoutConnection, TheErrorSaysWhatToCheckAndTheResultsStayWhereTheyWere)
{
    view.resize(1180, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *error = view.findChild<QLabel *>(u"searchError"_s);
    const auto resultsTop = [&] { return view.results()->mapTo(&view, QPoint(0, 0)).y(); };
    const int top = resultsTop();

    view.queryField()->setText(u"nginx"_s);
    view.findChild<QPushButton *>(u"search"_s)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible(); }, 10000));
    EXPECT_TRUE(error->text().endsWith(u"\nCheck the internet connection or the registry host."_s))
        << error->text().toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(resultsTop(), top);
}

} // namespace
