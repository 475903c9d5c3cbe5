/*
 * Adds the editor-mode main component and then the editing overlay, so the overlay sits above it;
 * both always fill the canvas.
 */
#include "editor/Canvas.h"

Canvas::Canvas()
{
    addAndMakeVisible (mainComponent);
    addAndMakeVisible (overlay);
    setSize (MainComponent::closedWidth, MainComponent::windowHeight);
}

void Canvas::resized()
{
    mainComponent.setBounds (getLocalBounds());
    overlay.setBounds (getLocalBounds());
}
