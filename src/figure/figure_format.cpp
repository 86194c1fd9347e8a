/*
 * Turns a figure path's extension into a format, looks at its folder, and names the files a run
 * will produce. FigurePathProblem settles the format first and looks at the disc only when that is
 * accepted. The naming functions ask for the format again, since a PDF keeps one path however many
 * sizes it holds. No state is kept between calls, and problems come back as messages for the
 * caller to show.
 */
#include "figure/figure_format.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace halvorn {
namespace {

constexpr const char* kAccepted = ".svg, .png or .pdf";

std::string Lowercase(std::string text) {
  // std::tolower is undefined for negative values other than EOF, so each byte passes through
  // unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

FigureFormatChoice FigureFormatFromPath(const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  const std::string lower = Lowercase(extension);
  if (lower == ".svg") return {FigureFormat::kSvg, {}};
  if (lower == ".png") return {FigureFormat::kPng, {}};
  if (lower == ".pdf") return {FigureFormat::kPdf, {}};
  const std::string what = extension.empty() ? "has no extension" : "has the extension \"" + extension + "\"";
  return {std::nullopt, "The figure file \"" + path + "\" " + what + "; a figure is written as " + kAccepted +
                            " (chosen by the extension)."};
}

std::optional<std::string> FigureFolderProblem(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  // With the error_code overload a failed lookup does not throw; a missing folder gives a
  // not_found status, for which exists() is false.
  const auto status = std::filesystem::status(folder, error);
  if (!std::filesystem::exists(status)) {
    return "The folder \"" + folder.string() + "\" of the figure file \"" + path + "\" does not exist.";
  }
  if (!std::filesystem::is_directory(status)) {
    return "The folder \"" + folder.string() + "\" of the figure file \"" + path + "\" is not a folder.";
  }
  return std::nullopt;
}

std::optional<std::string> FigurePathProblem(const std::string& path) {
  const FigureFormatChoice choice = FigureFormatFromPath(path);
  if (!choice.format) return choice.error;
  return FigureFolderProblem(path);
}

std::string SlidingWindowFigurePath(const std::string& path, int w, bool several) {
  const FigureFormatChoice choice = FigureFormatFromPath(path);
  if (!several || choice.format == FigureFormat::kPdf) return path;
  const std::filesystem::path original(path);
  std::filesystem::path named = original;
  // Only the last extension is taken off, and += appends without a separator: fig.a.svg with size
  // 12 becomes fig.a, fig.a.w12, then fig.a.w12.svg.
  named.replace_extension();
  named += ".w" + std::to_string(w);
  named += original.extension();
  return named.string();
}

std::vector<std::string> SlidingWindowFigurePaths(const std::string& path, const std::vector<int>& sizes) {
  if (sizes.size() <= 1 || FigureFormatFromPath(path).format == FigureFormat::kPdf) return {path};
  std::vector<std::string> paths;
  paths.reserve(sizes.size());
  for (const int w : sizes) paths.push_back(SlidingWindowFigurePath(path, w, true));
  return paths;
}

}  // namespace halvorn
