#pragma once
// The automation command that merges apertures of similar shapes.

// UniqueShapes, bool other shapes, bool NC tools, tolerance (a distance >= 0).
void UniqueShapes();
