#include "ui/widgets/Icons.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

// The icons are compiled into this static library; its resource initialiser has to be
// referenced or the linker drops it.
static void loadIconResources()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    Q_UNUSED(loaded);
}

namespace moorline {

namespace {

// Symbol names of the views mapped once to the bundled line icons.
const QHash<QString, QString> &iconFiles()
{
    static const QHash<QString, QString> files{
        {u"shippingbox"_s, u"package"_s},
        {u"rectangle.on.rectangle"_s, u"app-window"_s},
        {u"play.circle"_s, u"circle-play"_s},
        {u"stop.circle"_s, u"circle-stop"_s},
        {u"power"_s, u"power"_s},
        {u"square.stack.3d.up"_s, u"layers"_s},
        {u"externaldrive"_s, u"hard-drive"_s},
        {u"cylinder.split.1x2"_s, u"database"_s},
        {u"network"_s, u"network"_s},
        {u"magnifyingglass"_s, u"search"_s},
        {u"terminal"_s, u"terminal"_s},
        {u"camera"_s, u"camera"_s},
        {u"list.bullet.rectangle"_s, u"list"_s},
        {u"arrow.clockwise"_s, u"rotate-cw"_s},
        {u"trash"_s, u"trash-2"_s},
        {u"trash.slash"_s, u"file-x"_s},
        {u"play.fill"_s, u"play"_s},
        {u"stop.fill"_s, u"square"_s},
        {u"slider.horizontal.3"_s, u"sliders-horizontal"_s},
        {u"arrow.triangle.2.circlepath"_s, u"refresh-cw"_s},
        {u"folder"_s, u"folder"_s},
        {u"folder.open"_s, u"folder-open"_s},
        {u"info.circle"_s, u"info"_s},
        {u"xmark"_s, u"x"_s},
        {u"checkmark"_s, u"check"_s},
        {u"wrench.and.screwdriver"_s, u"wrench"_s},
        {u"doc.on.doc"_s, u"copy"_s},
        {u"plus.circle"_s, u"circle-plus"_s},
        {u"minus.circle"_s, u"circle-minus"_s},
        {u"arrow.down.circle"_s, u"circle-arrow-down"_s},
        {u"key.fill"_s, u"key-round"_s},
        {u"doc.text"_s, u"scroll-text"_s},
        {u"chevron.up"_s, u"chevron-up"_s},
        {u"chevron.down"_s, u"chevron-down"_s},
        {u"square.and.arrow.down"_s, u"save"_s},
        {u"eraser"_s, u"eraser"_s},
        {u"ellipsis"_s, u"ellipsis"_s},
    };
    return files;
}

// Draws a line icon whose strokes use "currentColor" in the colour of the widget's
// palette for the icon's mode, so icons follow light and dark themes. Each size and colour is
// drawn once: buttons ask for their icon's pixmap at every repaint.
class SymbolIconEngine : public QIconEngine {
  public:
    explicit SymbolIconEngine(QByteArray svg) : m_svg(std::move(svg)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        render(painter, rect, colourFor(mode));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        const QColor colour = colourFor(mode);
        const PixmapKey key{size.width(), size.height(), colour.rgba()};
        if (const auto found = m_pixmaps.constFind(key); found != m_pixmaps.constEnd())
            return *found;
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            render(&painter, QRect(QPoint(0, 0), size), colour);
        }
        m_pixmaps.insert(key, pixmap);
        return pixmap;
    }

    QIconEngine *clone() const override { return new SymbolIconEngine(m_svg); }

  private:
    struct PixmapKey {
        int width = 0;
        int height = 0;
        QRgb colour = 0;

        friend bool operator==(const PixmapKey &, const PixmapKey &) = default;
        friend size_t qHash(const PixmapKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.width, key.height, key.colour);
        }
    };

    static QColor colourFor(QIcon::Mode mode)
    {
        const QPalette palette = QApplication::palette();
        return mode == QIcon::Disabled   ? palette.color(QPalette::Disabled, QPalette::ButtonText)
               : mode == QIcon::Selected ? palette.color(QPalette::HighlightedText)
                                         : palette.color(QPalette::ButtonText);
    }

    void render(QPainter *painter, const QRect &rect, const QColor &colour) const
    {
        QByteArray coloured = m_svg;
        coloured.replace("currentColor", colour.name().toLatin1());
        QSvgRenderer renderer(coloured);
        renderer.render(painter, QRectF(rect));
    }

    QByteArray m_svg;
    QHash<PixmapKey, QPixmap> m_pixmaps;
};

QByteArray resourceBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

QIcon symbolIcon(QStringView symbol)
{
    loadIconResources();
    static QHash<QString, QIcon> cache;
    const QString key = symbol.toString();
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    QIcon icon;
    if (const auto file = iconFiles().constFind(key); file != iconFiles().constEnd()) {
        QByteArray svg = resourceBytes(u":/icons/"_s + *file + u".svg"_s);
        if (!svg.isEmpty())
            icon = QIcon(new SymbolIconEngine(std::move(svg)));
    }
    cache.insert(key, icon);
    return icon;
}

QIcon appIcon()
{
    loadIconResources();
    static const QIcon icon(u":/icons/moorline.svg"_s);
    return icon;
}

} // namespace moorline
