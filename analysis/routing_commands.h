#pragma once
// The routing conversion commands of the automation link: routing paths to traces, a layer's outline
// to one polygon or to a routing path checked against what the tool really cuts, compensation of
// existing paths, a polygon picture of the routed board, and small round paths back to drill holes.

void PathsToTraces();
void TracesToPolygon();
void ConvertDataToRoutPaths();
void SetRoutCompensation();
void MakeRoutPCBView();
void PathsToHoles();
