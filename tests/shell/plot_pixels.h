// Pixels of a colour in a picture of the plot, for the checks that a series is drawn.
#pragma once
#include <QChartView>
#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdlib>

namespace korva::shell::testing {

// The colour of the measured scan (markers and lines) in the plot pane.
inline const QColor kMeasuredPixel(200, 30, 30);

// Pixels within `region` near `colour` (antialiased edges count when they are close).
inline int pixels_of(const QImage& image, const QRect& region, const QColor& colour, int tolerance = 60) {
  int n = 0;
  const QRect r = region.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) <
          tolerance)
        ++n;
    }
  return n;
}

// The chart's plot area in the view's own pixels.
inline QRect plot_area_in(const QChartView& view) {
  return view.mapFromScene(view.chart()->mapToScene(view.chart()->plotArea())).boundingRect();
}

}  // namespace korva::shell::testing
