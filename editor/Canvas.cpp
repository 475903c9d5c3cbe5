#include "editor/Canvas.h"

Canvas::Canvas()
{
    addAndMakeVisible (mainComponent);
    addAndMakeVisible (overlay);
    setSize (1109, 752);
}

void Canvas::resized()
{
    mainComponent.setBounds (getLocalBounds());
    overlay.setBounds (getLocalBounds());
}
