// The Registries sheet over the stand-in tool: opened from Image Search, signing in through its
// sign-in sheet (a refusal stays on that sheet in one line), the list, and signing out.
#include "support/ModelFixture.h"
#include "support/RecordingPlatformActions.h"
#include "support/WidgetTestSupport.h"
#include "ui/images/ImagesView.h"
#include "ui/images/SearchView.h"
#include "ui/registries/RegistriesSheet.h"
#include "ui/widgets/Widgets.h"
#include "ui/window/ContentView.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;

namespace {

class RegistriesSheetTest : public test::ModelOverDemoState {
  protected:
    void TearDown() override
    {
        EXPECT_TRUE(test::waitUntilQuiet([&] { return model.toolActivity().activeRuns() == 0; }));
        ModelOverDemoState::TearDown();
    }
    RegistriesSheet *open()
    {
        view.findChild<QPushButton *>(u"registries"_s)->click();
        RegistriesSheet *sheet = view.registriesSheet();
        EXPECT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet && sheet->isModal());
        return sheet;
    }
    static QStringList servers(const RegistriesSheet *sheet)
    {
        QStringList names;
        for (int i = 0; i < sheet->registryList()->topLevelItemCount(); ++i)
            names.append(sheet->registryList()->topLevelItem(i)->text(0));
        return names;
    }
    SignInSheet *fillSignIn(RegistriesSheet *sheet, const QString &password)
    {
        sheet->signInButton()->click();
        SignInSheet *signIn = sheet->signInSheet();
        EXPECT_NE(signIn, nullptr);
        if (!signIn)
            return nullptr;
        EXPECT_FALSE(signIn->signInButton()->isEnabled());
        signIn->serverField()->setText(u"registry.example.com"_s);
        signIn->userField()->setText(u"demo"_s);
        signIn->passwordField()->setText(password);
        EXPECT_EQ(signIn->passwordField()->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(signIn->signInButton()->isEnabled());
        return signIn;
    }

    SearchView view{&model};
};

TEST_F(RegistriesSheetTest, SignInListsTheRegistryAndSignOutTakesItAway)
{
    RegistriesSheet *sheet = open();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::waitUntilQuiet([&] { return model.toolActivity().activeRuns() == 0; }));
    EXPECT_EQ(servers(sheet), QStringList());
    EXPECT_FALSE(sheet->emptyLine()->isHidden());
    // Being signed in nowhere is no failure: not in the error colour.
    const QLabel *empty = sheet->emptyLine();
    EXPECT_NE(empty->palette().color(empty->foregroundRole()), errorColor());
    EXPECT_FALSE(sheet->signOutButton()->isEnabled());

    // Refused: the sheet stays with the tool's reason in one line and the fields as typed.
    QPointer<SignInSheet> signIn = fillSignIn(sheet, u"wrong"_s);
    ASSERT_NE(signIn, nullptr);
    // The sign-in takes the Registries sheet's place instead of opening over it.
    EXPECT_TRUE(signIn->isVisible());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_NE(signIn->parentWidget(), sheet);
    signIn->signInButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return signIn->signInButton()->isEnabled(); }, 10000));
    EXPECT_TRUE(signIn->messageLine()->text().startsWith(u"Could not sign in to registry.example.com"_s))
        << signIn->messageLine()->text().toStdString();
    EXPECT_EQ(signIn->userField()->text(), u"demo"_s);

    signIn->passwordField()->setText(u"demo-secret"_s);
    signIn->signInButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return signIn.isNull() || !signIn->isVisible(); }, 10000));
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return servers(sheet) == QStringList{u"registry.example.com"_s}; }, 10000));
    EXPECT_EQ(sheet->registryList()->topLevelItem(0)->text(1), u"demo"_s);
    EXPECT_TRUE(sheet->emptyLine()->isHidden());

    sheet->registryList()->setCurrentItem(sheet->registryList()->topLevelItem(0));
    ASSERT_TRUE(sheet->signOutButton()->isEnabled());
    sheet->signOutButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return servers(sheet).isEmpty(); }, 10000));
    EXPECT_EQ(model.console().lastOutput(), u"Signed out of registry.example.com"_s);
}

TEST_F(RegistriesSheetTest, TheSignInOffersTheRegistryPickedInTheSearch)
{
    view.registryPicker()->setCurrentIndex(1); // GitHub
    RegistriesSheet *sheet = open();
    ASSERT_NE(sheet, nullptr);
    sheet->signInButton()->click();
    ASSERT_NE(sheet->signInSheet(), nullptr);
    EXPECT_EQ(sheet->signInSheet()->serverField()->text(), u"ghcr.io"_s);
    sheet->signInSheet()->reject();
}

// The Images tab's pull of a private image: the registry's 401 brings up the Registries sheet
// with that registry offered for the sign-in, unless another sheet is open.
class SignInAfterRefusedPull : public test::ModelOverDemoState {
  protected:
    void TearDown() override
    {
        EXPECT_TRUE(test::waitUntilQuiet([&] { return model.toolActivity().activeRuns() == 0; }));
        ModelOverDemoState::TearDown();
    }
    void pullPrivateImage()
    {
        test::await(model.imageArea().pullImage(u"registry.example.com/acme/billing:2.1"_s));
    }

    ContentView content{&model, platform.get()};
};

TEST_F(SignInAfterRefusedPull, TheRegistriesSheetOffersTheRegistryThatRefused)
{
    content.resize(1200, 760);
    content.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
    content.tabs()->setCurrentIndex(content.pageIndex<ImagesView>());
    auto *images = content.page<ImagesView>();
    ASSERT_NE(images, nullptr);

    // Another sheet is open: the console's message says where to sign in; no sheet over it.
    images->findChild<QPushButton *>(u"pull"_s)->click();
    QPointer<PullImageSheet> pullSheet = images->pullSheet();
    ASSERT_TRUE(pullSheet && pullSheet->isVisible());
    pullPrivateImage();
    EXPECT_TRUE(model.console().lastError().startsWith(u"registry.example.com wants a sign-in"_s))
        << model.console().lastError().toStdString();
    EXPECT_EQ(content.page<SearchView>()->registriesSheet(), nullptr);
    pullSheet->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pullSheet.isNull(); }, 5000));

    pullPrivateImage();
    RegistriesSheet *sheet = content.page<SearchView>()->registriesSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(content.tabs()->currentIndex(), content.pageIndex<ImagesView>()); // the tab stays
    sheet->signInButton()->click();
    ASSERT_NE(sheet->signInSheet(), nullptr);
    EXPECT_EQ(sheet->signInSheet()->serverField()->text(), u"registry.example.com"_s);
    sheet->signInSheet()->reject();
    sheet->reject();
}

} // namespace
