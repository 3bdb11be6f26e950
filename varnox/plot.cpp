#include "plot.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

namespace varnox {

namespace {

// Text as XML character data or an attribute value: the five special characters as entities,
// control characters (which XML 1.0 does not allow) as '?'.
std::string xml_text(std::string_view text) {
  std::string x;
  for (const char c : utf8_text(text)) {
    switch (c) {
      case '&': x += "&amp;"; break;
      case '<': x += "&lt;"; break;
      case '>': x += "&gt;"; break;
      case '"': x += "&quot;"; break;
      case '\'': x += "&apos;"; break;
      default: x += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
  }
  return x;
}

// At most `length` characters (UTF-8 sequences) of text, with an ellipsis when cut.
std::string shortened(const std::string& utf8, std::size_t length) {
  std::size_t characters = 0;
  for (std::size_t k = 0; k < utf8.size(); ++k) {
    if ((static_cast<unsigned char>(utf8[k]) & 0xc0) == 0x80) continue;
    if (++characters > length) return utf8.substr(0, k) + "\u2026";
  }
  return utf8;
}

std::string number(double x, const char* format = "%g") {
  if (!std::isfinite(x)) return std::isnan(x) ? "NaN" : x > 0 ? "Inf" : "-Inf";
  char text[64];
  std::snprintf(text, sizeof text, format, x);
  return text;
}

// A step for axis ticks: 1, 2 or 5 times a power of ten, giving at most about five ticks; at
// least 1 for counts.
double tick_step(double top, bool counts = false) {
  if (!(top > 0.0)) return 1.0;
  if (counts && top < 5.0) return 1.0;
  const double raw = top / 5.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0})
    if (m * power >= raw) return m * power;
  return 10.0 * power;
}

struct svg {
  std::string text;
  void add(const std::string& s) { text += s; }
  void rect(double x, double y, double w, double h, const char* fill) {
    add("<rect x=\"" + number(x, "%.2f") + "\" y=\"" + number(y, "%.2f") + "\" width=\"" +
        number(w, "%.2f") + "\" height=\"" + number(h, "%.2f") + "\" fill=\"" + fill + "\"/>\n");
  }
  void line(double x1, double y1, double x2, double y2) {
    add("<line x1=\"" + number(x1, "%.2f") + "\" y1=\"" + number(y1, "%.2f") + "\" x2=\"" +
        number(x2, "%.2f") + "\" y2=\"" + number(y2, "%.2f") + "\" stroke=\"#444\"/>\n");
  }
  void label(double x, double y, const std::string& content, const char* anchor,
             const char* extra = "") {
    add("<text x=\"" + number(x, "%.2f") + "\" y=\"" + number(y, "%.2f") + "\" text-anchor=\"" +
        anchor + "\"" + extra + ">" + content + "</text>\n");
  }
};

// A panel's frame: axes from (x, y + h) to the right and up, y ticks from 0 to `top`.
void y_axis(svg& s, double x, double y, double w, double h, double top, const char* format,
            bool counts) {
  s.line(x, y + h, x + w, y + h);
  s.line(x, y, x, y + h);
  const double step = tick_step(top, counts);
  for (double v = 0.0; v <= top * (1.0 + 1e-9) && top > 0.0; v += step) {
    const double at = y + h - h * v / top;
    s.line(x - 4, at, x, at);
    s.label(x - 6, at + 4, number(v, format), "end");
  }
}

}  // namespace

std::string delta_plot(const matrix_place& place, const corvin::stats::quartet_result& r,
                       const corvin::tax_lab_type& labels) {
  const std::size_t n = r.taxa.size();
  // Bars of the per-taxon panel: wide for few taxa, at least two pixels for many, so that a
  // thousand taxa still show; labels on every bar that has room, else on every k-th.
  const double bar =
      std::clamp(720.0 / static_cast<double>(std::max<std::size_t>(n, 1)), 2.0, 40.0);
  const double taxa_width = bar * static_cast<double>(n);
  const auto label_every = static_cast<std::size_t>(std::ceil(13.0 / bar));
  constexpr double margin = 70.0, top = 70.0, panel_h = 300.0, hist_w = 400.0, gap = 90.0;
  constexpr double label_room = 150.0;
  const double width = margin + hist_w + gap + taxa_width + 40.0;
  const double height = top + panel_h + label_room + 20.0;

  svg s;
  s.add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  s.add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width, "%.0f") +
        "\" height=\"" + number(height, "%.0f") + "\" viewBox=\"0 0 " + number(width, "%.0f") +
        " " + number(height, "%.0f") + "\" font-family=\"sans-serif\" font-size=\"11\">\n");
  s.rect(0, 0, width, height, "white");
  const std::string title = xml_text(place.file) + ", matrix " + std::to_string(place.number) +
                            ": " + std::to_string(r.ntax) + " taxa, " + std::to_string(r.examined) +
                            " quartets";
  s.label(margin, 22, title, "start", " font-size=\"15\" font-weight=\"bold\"");
  s.label(margin, 40,
          "mean \u03b4 " + xml_text(shortest_image(r.delta_value)) + ", SD " +
              xml_text(number(static_cast<double>(r.delta_sd), "%.4g")) + ", Q-residual " +
              xml_text(number(static_cast<double>(r.q_residual), "%.4g")),
          "start", " font-size=\"12\"");

  // The histogram: 20 bins over δ from 0 to 1.
  const double hx = margin, hy = top;
  const std::int64_t most = *std::max_element(r.delta_histogram.begin(), r.delta_histogram.end());
  const double count_top = most > 0 ? static_cast<double>(most) : 1.0;
  const double tick = tick_step(count_top, true);
  const double y_top = std::ceil(count_top / tick) * tick;
  s.label(hx + hist_w / 2, hy - 8, "\u03b4 of the quartets", "middle", " font-size=\"13\"");
  for (int b = 0; b < corvin::stats::delta_bins; ++b) {
    const double h =
        panel_h * static_cast<double>(r.delta_histogram[static_cast<std::size_t>(b)]) / y_top;
    const double bw = hist_w / corvin::stats::delta_bins;
    s.rect(hx + b * bw + 0.5, hy + panel_h - h, bw - 1.0, h, "#4a7ab5");
  }
  y_axis(s, hx, hy, hist_w, panel_h, y_top, "%.0f", true);
  for (int t = 0; t <= 4; ++t) {
    const double x = hx + hist_w * t / 4.0;
    s.line(x, hy + panel_h, x, hy + panel_h + 4);
    s.label(x, hy + panel_h + 16, number(t / 4.0), "middle");
  }
  s.label(hx + hist_w / 2, hy + panel_h + 34, "\u03b4", "middle", " font-size=\"13\"");
  s.label(hx - 52, hy + panel_h / 2, "quartets", "middle",
          (" transform=\"rotate(-90 " + number(hx - 52, "%.2f") + " " +
           number(hy + panel_h / 2, "%.2f") + ")\"")
              .c_str());

  // The mean δ of each taxon, highest first.
  const double tx = margin + hist_w + gap, ty = top;
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto value = [&](std::size_t t) {
    const float v = r.taxa[t].delta_value;
    return std::isnan(v) ? -1.0f : v;  // a taxon without quartets goes last
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return value(a) > value(b); });
  float highest = 0.0f;
  for (std::size_t t = 0; t < n; ++t) highest = std::max(highest, value(t));
  const double v_top =
      highest > 0.0f
          ? std::ceil(static_cast<double>(highest) / tick_step(static_cast<double>(highest))) *
                tick_step(static_cast<double>(highest))
          : 1.0;
  s.label(tx + taxa_width / 2, ty - 8, "mean \u03b4 per taxon", "middle", " font-size=\"13\"");
  for (std::size_t k = 0; k < n; ++k) {
    const double v = std::max(0.0, static_cast<double>(value(order[k])));
    const double h = panel_h * v / v_top;
    s.rect(tx + static_cast<double>(k) * bar + (bar > 4 ? 0.5 : 0.0), ty + panel_h - h,
           bar > 4 ? bar - 1.0 : bar, h, "#c8553d");
    if (k % label_every == 0) {
      const double x = tx + (static_cast<double>(k) + 0.5) * bar;
      const double y = ty + panel_h + 10;
      s.label(x + 3, y, xml_text(shortened(utf8_text(labels[order[k]]), 22)), "end",
              (" transform=\"rotate(-60 " + number(x + 3, "%.2f") + " " + number(y, "%.2f") + ")\"")
                  .c_str());
    }
  }
  y_axis(s, tx, ty, std::max(taxa_width, 1.0), panel_h, v_top, "%.3g", false);
  s.add("</svg>\n");
  return s.text;
}

void write_delta_plot(const std::string& path, const matrix_place& place,
                      const corvin::stats::quartet_result& r, const corvin::tax_lab_type& labels) {
  const std::string text = delta_plot(place, r, labels);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw plot_error("cannot open " + corvin::quoted(path) + ": " + std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const int saved = errno;
  if (std::fclose(f) != 0 || !written)
    throw plot_error("cannot write " + corvin::quoted(path) + ": " +
                     std::strerror(written ? errno : saved));
}

}  // namespace varnox
