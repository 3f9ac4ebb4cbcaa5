#pragma once
// The automation commands that load, save and export the job, change layer attributes and
// visibility, copy, move, align and delete layer data, set the job frame and NC tool sizes, and
// render the job to a bitmap file. Each reads its arguments through the automation link and leaves
// the job unchanged when they are bad.

// The job file writer is busy (a job file is open for writing): a second save must not start.
bool job_file_write_in_progress();

void AlignDrillLayer();
void CopyLayer();
void CreateBitmapFile();
void DeleteData();
void ExportGeometryFile();
void LoadBinFile();
void MoveLayers();
void SaveBinFile();
void SetFrame();
void SetFrameFromData();
void SetLayer();
void SetLayerNegative();
void SetLayerScratch();
void SetLayerType();
void SetLayerVisibility();
void SetToolDiameter();
