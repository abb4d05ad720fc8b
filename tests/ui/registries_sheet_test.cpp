// The Registries sheet over the stand-in tool: opened from Image Search, signing in through its
// sign-in sheet (a refusal stays on that sheet in one line), the list, and signing out.
#include "support/ModelFixture.h"
#include "support/WidgetTestSupport.h"
#include "ui/images/SearchView.h"
#include "ui/registries/RegistriesSheet.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
    EXPECT_FALSE(sheet->signOutButton()->isEnabled());

    // Refused: the sheet stays with the tool's reason in one line and the fields as typed.
    QPointer<SignInSheet> signIn = fillSignIn(sheet, u"wrong"_s);
    ASSERT_NE(signIn, nullptr);
    signIn->signInButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return signIn->signInButton()->isEnabled(); }, 10000));
    EXPECT_TRUE(signIn->messageLine()->text().startsWith(u"Could not sign in to registry.example.com"_s))
        << signIn->messageLine()->text().toStdString();
    EXPECT_EQ(signIn->userField()->text(), u"demo"_s);

    signIn->passwordField()->setText(u"demo-secret"_s);
    signIn->signInButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return signIn.isNull() || !signIn->isVisible(); }, 10000));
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

} // namespace
