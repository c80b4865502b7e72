#pragma once
// Which readers a deliverable carries: the capture plug-in has the full set,
// the other programs leave out the TIFF and portable-map readers.
enum class TRareReaderSet { Viewer, Full };
