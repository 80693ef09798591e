#include "editor/EditorScaler.h"

#include <cmath>

void EditorScaler::setScale(float newScale)
{
    if (newScale > maxScale)
        scale = maxScale;
    else if (minScale > newScale)
        scale = minScale;
    else if (std::isnan(newScale))
        scale = 1.0f;
    else
        scale = newScale;

    // Sizes are computed in single precision and truncated, so a scale that is not a multiple of
    // the step can come out one pixel smaller than the rounded size.
    target->setVisible(false);
    target->setBounds(target->getX(), target->getY(),
                      static_cast<int>(static_cast<float>(baseWidth) * scale),
                      static_cast<int>(static_cast<float>(baseHeight) * scale));
    target->setVisible(true);
}
