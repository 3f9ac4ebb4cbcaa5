#pragma once
// The contour commands of the automation link: selecting the elements inside or outside an area
// drawn on another layer, clipping a layer's data against a polygon into a target layer, and checking
// a list of enlarged pads against the copper of a layer and against each other.

void SelectElementsDelimitedBy();
void ClipToPoly();
void ValidateSwollenPads();
