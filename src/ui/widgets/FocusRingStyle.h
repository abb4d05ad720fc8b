#pragma once

#include <QProxyStyle>

namespace moorline {

// The app's style: the platform's own, with a focus mark that is easy to see. Qt's styles mark
// the control reached with the keyboard by a faint outline, or not at all; this draws a
// two-pixel ring in the highlight colour on every control the keyboard can reach: buttons,
// check boxes, tool buttons, combo boxes, the current tab and text fields draw it themselves;
// lists, text areas, charts and selectable texts get it from a transparent overlay laid over
// them (`installFocusRingStyle` sets that up; item views keep their own mark of the current
// row as well). As Qt's, only after the keyboard moved the focus. The clear button of text
// fields shows the app's own cross symbol.
class FocusRingStyle : public QProxyStyle {
    Q_OBJECT
  public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};

// Whether the style draws the ring of `widget` itself; every other focus stop gets the overlay.
bool drawsOwnFocusRing(const QWidget *widget);

// Makes FocusRingStyle, over the platform's style, the application's style.
void installFocusRingStyle();

} // namespace moorline
