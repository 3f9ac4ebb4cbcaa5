#pragma once
// The element and marker commands of the automation link: inserting pads, holes, traces and arcs
// listed in a text file, drawing the job frame as a contour, deleting listed holes and the selected
// elements, moving plated or non-plated holes to another layer, removing redundant elements, and
// loading or going to the markers the control wants reviewed.

#include <memory>
#include <string>
#include <vector>

#include "view/point_navigation.h"

void InsertElements();
void InsertFrameSizedContour();
void DeleteHoles();
void DeleteSelected();
void TransferHoles();
void RemoveRedundantElements();
void ShowErrors();
void ShowNextError();

// The markers of the last ShowErrors with their title; null when none is loaded.
struct REVIEW_LIST {
  std::string title;
  std::vector<MARKER> markers;
};
extern std::unique_ptr<REVIEW_LIST> review_list;
// DFM > Display Results...: the navigation window on the review list again; false when none is loaded.
bool display_review_list();
