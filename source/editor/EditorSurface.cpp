/*
 * Paints the editor's scrolled surface through whatever painter its owner installed, drawing
 * nothing when none is set.
 */
#include "editor/EditorSurface.h"

namespace marrowfen::editor
{
Surface::~Surface() = default;

void Surface::paint (juce::Graphics& g)
{
    if (painter)
        painter (g);
}
} // namespace marrowfen::editor
