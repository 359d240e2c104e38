#pragma once
// Cached layers. Every frame of the aurora repaints the whole window, yet
// only the aurora and the glass lying on it change between two frames: what
// lies on them (card contents, headers, texts, controls) is kept in a
// picture per layer and blended as it is, and drawn again only after the
// layer's widget or one of its children asked to be repainted.
#include <cstdint>
#include <vector>

class QWidget;

namespace ui {

class GlassSurface;

namespace layers {

// Gives `widget` a cached layer; nothing when it already has an effect of
// its own (then its children may get layers instead, see arrange()).
void cache(QWidget* widget);
// Takes the cached layer away.
void uncache(QWidget* widget);
bool cached(const QWidget* widget);
// How many times the layer of `widget` has drawn its picture as kept, and
// how many times it has drawn it anew (for tests and benchmarks).
struct Counts {
  int kept = 0;
  int drawn = 0;
};
Counts counts(const QWidget* widget);

// A widget whose drawing changes often on its own. What holds it stays
// open, so a change to it keeps its neighbours' pictures. A figure that
// changes with each sample keeps a layer of its own, drawn anew at each
// change; a drawing in motion (a chart moving to its new samples) is drawn
// straight: a picture made for every frame of a motion would cost more
// than it saves.
enum class Live : std::uint8_t { no, ownLayer, straight };
void setLive(QWidget* widget, Live how = Live::ownLayer);
Live live(const QWidget* widget);

// Lays cached layers over the widgets under `top` (its children and so on)
// that lie on the aurora: each glass surface of `surfaces` keeps painting
// its own material (the blurred aurora changes with every frame) and its
// content gets a layer; every other widget that holds none of these
// surfaces and no live widget gets a layer as a whole; declared overlays
// are left alone. A widget that has come to hold one of them loses its
// layer.
void arrange(QWidget* top, const std::vector<GlassSurface*>& surfaces);

}  // namespace layers
}  // namespace ui
