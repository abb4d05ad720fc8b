#ifdef MOORLINE_WIDGET_TESTS
#include <QApplication>
using Application = QApplication;
#else
#include <QCoreApplication>
using Application = QCoreApplication;
#endif

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    Application::setOrganizationName(QStringLiteral("Moorline"));
    Application::setApplicationName(QStringLiteral("Moorline"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
