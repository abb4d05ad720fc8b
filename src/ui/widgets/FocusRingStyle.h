#pragma once

#include <QProxyStyle>

namespace moorline {

// The app's style: the platform's own, with a focus mark that is easy to see. Qt's styles mark
// the control reached with the keyboard by a faint outline; this draws a two-pixel ring in
// the highlight colour instead (on buttons, check boxes, tabs and tool buttons; item views
// keep their own mark of the current row). As Qt's, only after the keyboard moved the focus.
// The clear button of text fields shows the app's own cross symbol.
class FocusRingStyle : public QProxyStyle {
    Q_OBJECT
  public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};

// Makes FocusRingStyle, over the platform's style, the application's style.
void installFocusRingStyle();

} // namespace moorline
