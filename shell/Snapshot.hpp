#pragma once
// The section pictures: the main window's content drawn for every section
// into PNG files, with no window opened, over a state object of their own
// filled with this computer's junk and launch items.
#include <QImage>
#include <QSize>

#include <string>

class Store;

namespace Snapshot {

// The size of every picture, in pixels (the window's content at scale 1).
inline constexpr QSize kSize{1100, 720};
// Qt's PNG quality for a picture with an alpha channel: a lighter
// compression than the default, about three times faster to encode for
// files a tenth larger. Opaque pictures go through Png::opaque.
inline constexpr int kPngQuality = 50;

// Makes `folder` with its missing parents, scans the junk and the launch
// items once, starts a performance sample without waiting for it, and
// writes "<section>.png" for every section. The sections that show no scan
// result are drawn while the scans run; the sections change in the journal
// with the second section first and the last one last. Every failure is
// silent: a picture that cannot be drawn or written is skipped. Needs a
// QApplication (any platform; the offscreen one needs no display).
void render(const std::string& folder);

// The root view of `store`'s current section, not live, made for this one
// picture and drawn at kSize and a pixel ratio of 1.
QImage picture(Store& store);

// Writes `image` as PNG to `file` by atomic replacement (mode 0644); a link
// standing at `file` is replaced, never followed. An opaque picture is
// encoded by Png::opaque. False on any failure.
bool writePng(const QImage& image, const std::string& file);

}  // namespace Snapshot
