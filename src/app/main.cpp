#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Moorline"));
    QApplication::setApplicationName(QStringLiteral("Moorline"));
    QLabel placeholder(QStringLiteral("Moorline"));
    placeholder.resize(480, 320);
    placeholder.show();
    return QApplication::exec();
}
