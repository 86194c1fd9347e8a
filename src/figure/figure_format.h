// The figure file formats and the checks the command line makes on a figure
// path before a run starts.
//
// A figure's format is chosen by the extension of its path alone, ignoring
// case: .svg, .png or .pdf; every other extension (or none) is refused with a
// message that names it and the three accepted. Several sliding-window
// figures go to one PDF, a page per window size, but to one SVG or PNG file
// per size, named by inserting ".w<size>" before the extension (fig.svg with
// sizes 12 and 20 gives fig.w12.svg and fig.w20.svg); a single size is written
// to the path as given.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace halvorn {

enum class FigureFormat { kSvg, kPng, kPdf };

// Either a format or, when the extension is not accepted, the message saying so.
struct FigureFormatChoice {
  std::optional<FigureFormat> format;
  std::string error;  // empty when format is set
};

FigureFormatChoice FigureFormatFromPath(const std::string& path);

// The message for a path whose folder does not exist or is not a folder;
// nullopt when the folder is there. A path without a folder names a file in
// the current folder.
std::optional<std::string> FigureFolderProblem(const std::string& path);

// The first problem of a figure path (its format, then its folder); nullopt
// when a figure can be written there as far as can be told before the run.
std::optional<std::string> FigurePathProblem(const std::string& path);

// The file of window size w when `several` sizes are drawn to path: path
// itself for a single size or a PDF, otherwise ".w<w>" inserted before the
// extension.
std::string SlidingWindowFigurePath(const std::string& path, int w, bool several);

// The files that sliding-window figures of these sizes are written to: one
// per size in order, or the path alone for a single size or a PDF.
std::vector<std::string> SlidingWindowFigurePaths(const std::string& path, const std::vector<int>& sizes);

}  // namespace halvorn
